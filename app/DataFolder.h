// The keyboard's working folder. The word list "words.txt" and the compiled "worddict.dat" are
// read from the current folder; a folder that holds either of them is used as it is, unless it
// is the folder of the program's own copies. Otherwise (a start from the desktop or Start menu,
// say) the keyboard works in its per-user data folder, which it sets up on the first start: the
// word list is copied in from the first source that exists, with the dictionary and the word
// frequencies where the program ships them, and the dictionary is compiled when it is missing.
// Files already there are never changed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace glidra {

inline constexpr const char* WordListName = "words.txt";
inline constexpr const char* DictionaryName = "worddict.dat";
inline constexpr const char* FrequencyName = "wordfreq.txt";

// The folder where this user's word list and dictionary live. Platform part (DataFolder_posix:
// ${XDG_DATA_HOME:-~/.local/share}/glidra; DataFolder_win32: %LOCALAPPDATA%\Glidra). Throws
// std::runtime_error when no such folder is known.
std::filesystem::path UserDataFolder();

// The folder of the data files installed with the program (DataFolder_posix: share/glidra
// beside the program's bin; DataFolder_win32: the program's own folder); empty when unknown.
std::filesystem::path ProgramDataFolder();

// The word lists that a new data folder may copy, best first. Platform part (DataFolder_posix:
// the system's German word list, then the copy installed with the program).
std::vector<std::filesystem::path> WordListSources();

struct TWorkingFolder {
  std::filesystem::path Folder;
  bool IsDataFolder = false; // to be set up by PrepareDataFolder before use
};

// current when it holds a word list or a dictionary of its own and is neither the data folder
// nor programData (a program's folder is no place for the user's files: on Windows it holds the
// copies a new data folder takes, and only administrators may change it); dataFolder otherwise.
TWorkingFolder ChooseWorkingFolder(const std::filesystem::path& current,
                                   const std::filesystem::path& dataFolder,
                                   const std::filesystem::path& programData = {});

// Creates folder as needed and, when it has no word list, copies the first existing source
// into it as "words.txt" (through a temporary file, so that no partial list is left). Returns
// the source copied, or an empty path when the list was there already. Throws
// std::runtime_error naming the folder and the sources tried when none exists, or on a failed
// copy.
std::filesystem::path ProvideWordList(const std::filesystem::path& folder,
                                      const std::vector<std::filesystem::path>& sources);

// Copies each of names that folder lacks from source, where source has it, in the same way as
// the word list. Returns the names copied. Throws std::runtime_error on a failed copy.
std::vector<std::string> ProvideFiles(const std::filesystem::path& folder,
                                      const std::filesystem::path& source,
                                      const std::vector<std::string>& names);

// True when folder has no "worddict.dat" yet.
bool NeedsDictionary(const std::filesystem::path& folder);

// Compiles folder's "words.txt" into its "worddict.dat" on the built-in layout; the errors of
// TGlidraDictionary::Compile pass out.
void CompileDictionary(const std::filesystem::path& folder);

} // namespace glidra
