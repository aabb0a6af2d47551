#!/usr/bin/env bash
# The Windows glidra-dict, run under Wine, gives the same results as the Linux one: the German
# word list compiles into the same bytes, and UTF-8 arguments (ß, ä) are shaped alike.
#   windows_dict_test.sh <glidra-dict.exe> <Linux glidra-dict> <emulator>
# Exit 77 (skipped) when the Linux tool or the word list is missing.
set -euo pipefail
exe=$1 linux=$2 emulator=$3
list=/usr/share/dict/ngerman
[ -x "$linux" ] || { echo "no Linux glidra-dict at '$linux'"; exit 77; }
[ -f "$list" ] || { echo "$list is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$linux" compile "$list" "$work/linux.dat" >/dev/null
"$emulator" "$exe" compile "$list" "$work/windows.dat" >/dev/null
cmp "$work/linux.dat" "$work/windows.dat"
echo "worddict.dat identical: $(sha256sum <"$work/linux.dat" | cut -c1-16)..., $(stat -c %s "$work/linux.dat") bytes"

words=(straße Größe Ärger € x)
expected=$("$linux" shape "${words[@]}")
# The Windows console tool ends its lines with CRLF.
actual=$("$emulator" "$exe" shape "${words[@]}" | tr -d '\r')
if [ "$actual" != "$expected" ]; then
  printf 'shape differs:\nLinux:\n%s\nWindows:\n%s\n' "$expected" "$actual"
  exit 1
fi
echo "shape ${words[*]}: same output"
