#!/usr/bin/env bash
# Accuracy of the whole-stroke decoder on the recorded strokes of the development set
# (/work/shared/strokes or STROKES): English with Debian's american-english list (wamerican),
# French with french (wfrench), each with word frequencies counted by glidra-dict count from
# Debian text of that language. Prepares the word lists and counts in WORK (kept, reused).
#
#   bench/decoder/dev_set.sh BUILD WORK [STROKES] [-- decoder_accuracy options...]
#
# BUILD is a build folder with glidra-dict and decoder_accuracy; the options after -- go to
# decoder_accuracy (for example --show-failures, --stats, --letter-scale 0).
set -euo pipefail
build=$(cd "$1" && pwd) work=$2
shift 2
strokes=/work/shared/strokes
if [ $# -gt 0 ] && [ "$1" != -- ]; then strokes=$1; shift; fi
[ $# -gt 0 ] && [ "$1" = -- ] && shift
tool=$build/tools/glidra-dict
accuracy=$build/bench/decoder/decoder_accuracy
mkdir -p "$work"

prepare() { # <folder> <word list> <sources...>
  local folder=$work/$1 list=$2
  shift 2
  [ -f "$folder/wordfreq.txt" ] && return 0
  mkdir -p "$folder"
  cp "$list" "$folder/words.txt"
  (cd "$folder" && "$tool" count --output wordfreq.txt "$@" >/dev/null && "$tool" compile >/dev/null)
}

# English: the English fortunes (not the German ones below them) as one source, and the
# English training text of dasher.
if [ ! -f "$work/fortunes-en.txt" ]; then
  find /usr/share/games/fortunes -maxdepth 1 -type f ! -name '*.dat' -exec cat {} + \
    >"$work/fortunes-en.txt"
fi
prepare en /usr/share/dict/american-english "$work/fortunes-en.txt" \
  /usr/share/dasher/training_english_GB.txt
prepare fr /usr/share/dict/french /usr/share/man/fr /usr/share/dasher/training_french_FR.txt

echo "| strokes | number | top-1 | top-3 |"
echo "|---|---|---|---|"
for lang in en fr; do
  (cd "$work/$lang" && "$accuracy" --words words.txt --freq wordfreq.txt \
    --real "$strokes/$lang-dev.strokes" "$strokes/$lang-dev.answers" "$@")
done
