#!/usr/bin/env bash
# The Windows installer and zip that cpack made in the build folder: both unpack (7-Zip reads
# NSIS installers) to the two programs, the word list with its copyright notice and licence,
# the compiled dictionary and the word frequencies, each byte for byte the build's own; the
# programs are 64-bit and need no mingw runtime DLL; the installer's script makes the
# Start-menu entry for glidra.exe. The installer itself is a 32-bit program (Debian's NSIS),
# which 64-bit Wine cannot start, so it is checked by its contents.
#
# usage: windows_package_test.sh BUILD_DIR   (exit 77: 7z is missing or cpack has not run)
set -euo pipefail

build=$(realpath "$1")
command -v 7z >/dev/null || { echo "SKIP: 7z is not installed (p7zip-full)"; exit 77; }
shopt -s nullglob
installers=("$build"/Glidra-*-win64.exe)
zips=("$build"/Glidra-*-win64.zip)
if ((${#installers[@]} != 1 || ${#zips[@]} != 1)); then
  echo "SKIP: no single installer and zip in $build: run cpack -G \"NSIS;ZIP\" there first"
  exit 77
fi

work=$(mktemp -d /tmp/glidra_package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

declare -A built=(
  [glidra.exe]=$build/win32/glidra.exe
  [glidra-dict.exe]=$build/tools/glidra-dict.exe
  [words.txt]=$build/package/words.txt
  [worddict.dat]=$build/package/worddict.dat
  [wordfreq.txt]=$build/package/wordfreq.txt
  [words-copyright.txt]=$build/package/words-copyright.txt
  [words-GPL-2.txt]=$build/package/words-GPL-2.txt
)
check_folder() { # FOLDER WHAT: the shipped files, each the build's own
  local name
  for name in "${!built[@]}"; do
    [[ -f $1/$name ]] || fail "$2 lacks $name"
    cmp -s "$1/$name" "${built[$name]}" || fail "$2: $name differs from ${built[$name]}"
  done
}

7z x -y -o"$work/installer" "${installers[0]}" >/dev/null || fail "7z cannot unpack the installer"
check_folder "$work/installer" "the installer"
[[ -f $work/installer/Uninstall.exe ]] || fail "the installer has no uninstaller"
7z x -y -o"$work/zip" "${zips[0]}" >/dev/null || fail "7z cannot unpack the zip"
zip_folder=$(basename "${zips[0]}" .zip)
check_folder "$work/zip/$zip_folder" "the zip"

for program in glidra.exe glidra-dict.exe; do
  header=$(x86_64-w64-mingw32-objdump -p "$work/zip/$zip_folder/$program")
  grep -q 'file format pei-x86-64' <<<"$header" || fail "$program is not a 64-bit program"
  dlls=$(awk '/DLL Name:/ { print $3 }' <<<"$header" | tr '\n' ' ')
  if grep -qiE 'libstdc|libgcc|libwinpthread|zlib' <<<"$dlls"; then
    fail "$program needs a runtime DLL: $dlls"
  fi
done

script=$build/_CPack_Packages/win64/NSIS/project.nsi
grep -qF 'CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Glidra.lnk" "$INSTDIR\.\glidra.exe"' \
  "$script" || fail "the installer's script makes no Start-menu entry for glidra.exe"
echo "PASS: $(basename "${installers[0]}") and $(basename "${zips[0]}")"
