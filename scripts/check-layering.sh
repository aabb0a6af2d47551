#!/usr/bin/env bash
# Checks that the source folders include one another one way only:
#   scripts/check-layering.sh [SOURCE_DIR]
# Every '#include "folder/..."' line of a C++ file must name its own folder or one that the
# table below allows it, directly or through the folders that one allows. Includes without a
# folder (a neighbour, generated protocol glue) are not checked. Exits 1 listing every include
# against the layering, and also for a folder with C++ files that has no row: a new folder
# takes its place in the stack explicitly.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

# Each folder and what it may include besides itself, from the bottom up. An entry is a folder
# or, where a folder may see only one header of another, that header.
declare -A allows=(
  [base]=""                     # file reading, system errors, text lines: standard library only
  [text]="base"
  [keyboard]="text"
  [recognition]="keyboard"
  [dictionary]="text"
  [engine]="recognition dictionary"
  [decoder]="keyboard"
  [tools]="engine decoder"
  [app]="engine decoder"
  [platform]="app/KeyOutput.h text" # implements the application's key output, needs no more
  [qt]="app"
  [x11]="qt"
  [wayland]="qt platform"
  [linux]="x11 wayland"
  [win32]="app platform"
  [tests]="tools linux win32"   # tests, benchmarks and fuzzers: above everything
  [bench]="tests"
  [fuzz]="tests"
)

# reach[F]: " F and everything F may include ", the table's closure (the table is a stack, so
# listing a folder before anything that allows it needs no cycle check beyond the depth limit).
declare -A reach=()
closure() { # <folder> <depth>
  local folder=$1 depth=$2 entry result=" $1 "
  ((depth < 32)) || { echo "check-layering: the table has a cycle through $folder" >&2; exit 2; }
  [[ -n ${reach[$folder]+x} ]] && return
  for entry in ${allows[$folder]}; do
    if [[ $entry == */* ]]; then
      result+="$entry "
    else
      closure "$entry" $((depth + 1))
      result+="${reach[$entry]} "
    fi
  done
  reach[$folder]=$result
}
for folder in "${!allows[@]}"; do closure "$folder" 0; done

sources() {
  find "$root" \( -path "$root/build*" -o -path "$root/.*" \) -prune -o -mindepth 2 -type f \
    \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -print0
}
problems=0
declare -A unplaced=()
# One grep over all sources: "path:line:target" for each include that names a folder.
while IFS=: read -r file line target; do
  relative=${file#"$root"/}
  own=${relative%%/*}
  if [[ -z ${allows[$own]+x} ]]; then
    unplaced[$own]=1
    continue
  fi
  folder=${target%%/*}
  [[ -d $root/$folder ]] || continue # generated glue, or not one of the source folders
  [[ ${reach[$own]} == *" $folder "* || ${reach[$own]} == *" $target "* ]] && continue
  echo "$relative:$line: $own/ may not include \"$target\""
  problems=$((problems + 1))
done < <(sources | xargs -0 grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' |
           sed 's/^\([^:]*:[0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
# A folder with sources but no row, whether or not its files include anything.
while IFS= read -r -d '' file; do
  relative=${file#"$root"/}
  [[ -n ${allows[${relative%%/*}]+x} ]] || unplaced[${relative%%/*}]=1
done < <(sources)
for own in "${!unplaced[@]}"; do
  echo "$own/: a folder with C++ files but no row in scripts/check-layering.sh"
  problems=$((problems + 1))
done

if ((problems > 0)); then
  echo "check-layering: $problems include(s) against the layering"
  exit 1
fi
