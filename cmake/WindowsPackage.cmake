# The Windows installer (NSIS) and portable zip: the programs, the licence, the German word list
# "words.txt" (Debian's wngerman, with its copyright notice and licence), its compiled
# "worddict.dat" and the word frequencies "wordfreq.txt" counted in German text of Debian
# packages, all in one folder. The program copies the word list and the frequencies into its
# per-user working folder on the first start and reads the dictionary from its own folder until
# the user compiles one there.
#   cpack -G "NSIS;ZIP"    in the build folder: Glidra-<version>-win64.exe and .zip
set(GLIDRA_WORD_LIST /usr/share/dict/ngerman CACHE FILEPATH "The word list shipped as words.txt")
set(data ${PROJECT_BINARY_DIR}/package)
if(EXISTS ${GLIDRA_WORD_LIST} AND TARGET glidra-dict AND CMAKE_CROSSCOMPILING_EMULATOR)
  configure_file(${GLIDRA_WORD_LIST} ${data}/words.txt COPYONLY)
  foreach(notice /usr/share/doc/wngerman/copyright /usr/share/common-licenses/GPL-2)
    if(EXISTS ${notice})
      get_filename_component(name ${notice} NAME)
      configure_file(${notice} ${data}/words-${name}.txt COPYONLY)
      install(FILES ${data}/words-${name}.txt DESTINATION .)
    endif()
  endforeach()
  # Compiled by the Windows tool itself, under the emulator.
  add_custom_command(OUTPUT ${data}/worddict.dat
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:glidra-dict> compile words.txt worddict.dat
    DEPENDS glidra-dict ${data}/words.txt
    WORKING_DIRECTORY ${data}
    VERBATIM)
  # Counted in the texts that ./run counts for the Linux keyboard, by the Linux tool: Wine shows
  # the symbolic links in those folders as plain files, which the Windows tool would count twice.
  set(GLIDRA_FREQUENCY_SOURCES /usr/share/games/fortunes/de /usr/share/man/de
      /usr/share/dasher/training_german_DE.txt
      CACHE STRING "German text counted into the shipped wordfreq.txt (those that exist)")
  set(sources)
  foreach(source ${GLIDRA_FREQUENCY_SOURCES})
    if(EXISTS ${source})
      list(APPEND sources ${source})
    endif()
  endforeach()
  set(package_files ${data}/words.txt ${data}/worddict.dat)
  if(sources AND EXISTS "${GLIDRA_LINUX_DICT_TOOL}")
    add_custom_command(OUTPUT ${data}/wordfreq.txt ${data}/wordpairs.txt
      COMMAND ${GLIDRA_LINUX_DICT_TOOL} count --words words.txt --output wordfreq.txt
              --pairs wordpairs.txt ${sources}
      DEPENDS ${GLIDRA_LINUX_DICT_TOOL} ${data}/words.txt
      WORKING_DIRECTORY ${data}
      VERBATIM)
    list(APPEND package_files ${data}/wordfreq.txt ${data}/wordpairs.txt)
  else()
    message(WARNING "The package gets no wordfreq.txt: set GLIDRA_LINUX_DICT_TOOL")
  endif()
  add_custom_target(glidra_package_dictionary ALL DEPENDS ${package_files})
  install(FILES ${package_files} DESTINATION .)
endif()

# The licence, as the installer shows it and the program folder keeps it: the project's, and a
# pointer to the word list's own.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(APPEND licence "
The German word list words.txt (with the dictionary compiled from it) is Debian's wngerman,
under the GNU General Public License version 2 or later: see words-copyright.txt and
words-GPL-2.txt in the program's folder.
")
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${data}/LICENSE.txt "${licence}")
install(FILES ${data}/LICENSE.txt DESTINATION .)

set(CPACK_PACKAGE_NAME Glidra)
set(CPACK_PACKAGE_VENDOR Glidra)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Glidra: a gesture-typing on-screen keyboard")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Glidra)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_RESOURCE_FILE_LICENSE ${data}/LICENSE.txt)
# The installer's script is the project's own (cmake/NSIS.template.in): a 64-bit installer.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
include(CPack)
