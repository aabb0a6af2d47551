#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (-fsanitize=fuzzer,address,undefined) and runs each for
# a given number of seconds, starting from its seed corpus in fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 60 seconds, every target
#
# Environment: BUILD (build folder, default build-libfuzzer), PARALLEL (targets run at once,
# default 1). New corpus entries go to $BUILD/corpus/<target>/, crash, timeout and out-of-memory
# inputs to $BUILD/findings/<target>/, the log to $BUILD/logs/<target>.log. A finding is kept
# for good by copying it into fuzz/corpus/<target>/ once the bug is fixed. Exits non-zero when
# any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_text fuzz_shape fuzz_dictionary fuzz_roundtrip fuzz_stroke)
build=${BUILD:-$root/build-libfuzzer}
parallel=${PARALLEL:-1}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGLIDRA_BUILD_FUZZERS=ON -DGLIDRA_BUILD_UI=OFF -DGLIDRA_BUILD_TESTS=OFF \
  -DGLIDRA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"

# The dictionary targets write a file per input; in memory that costs no disk flushes.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run() { # <target>
  local target=$1
  local corpus=$build/corpus/$target findings=$build/findings/$target
  mkdir -p "$corpus" "$findings" "$build/logs"
  cp -n "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  local start=$SECONDS status=0
  "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=5 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" \
    >"$build/logs/$target.log" 2>&1 || status=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$target.log" |
    grep -o '[0-9]*$' || echo "?")
  printf '%-16s %12s executions %6d s  %s\n' "$target" "$runs" $((SECONDS - start)) \
    "$([ $status -eq 0 ] && echo ok || echo "FOUND SOMETHING, see $build/logs/$target.log")"
  return $status
}

failed=0
pids=()
for target in "${targets[@]}"; do
  run "$target" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
