#!/usr/bin/env bash
# Cross-builds Glidra for 64-bit Windows with mingw-w64 and makes its installer and portable zip:
#   scripts/build-windows.sh [BUILD_DIR [CMAKE_OPTIONS...]]     (BUILD_DIR: build/windows)
# gives BUILD_DIR/Glidra-<version>-win64.exe and Glidra-<version>-win64.zip. The unit tests are
# built too, against GoogleTest compiled for mingw from Debian's source; to run them under Wine:
#   BUILD_DIR/wine-run.sh --start; ctest --test-dir BUILD_DIR; BUILD_DIR/wine-run.sh --stop
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/windows}")
[ $# -gt 0 ] && shift
"$root/scripts/install-deps.sh" test
jobs=$(nproc)
toolchain=$root/cmake/mingw-w64.cmake

gtest=$build-gtest
if [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$gtest/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest/install" >/dev/null
  cmake --build "$gtest/build" -j"$jobs"
  cmake --install "$gtest/build" >/dev/null
fi

# The Linux glidra-dict counts the package's word frequencies; built here unless one is given.
host=()
case " $* " in
*" -DGLIDRA_LINUX_DICT_TOOL="*) ;;
*)
  cmake -S "$root" -B "$build-host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIDRA_BUILD_UI=OFF \
    -DGLIDRA_BUILD_TESTS=OFF -DGLIDRA_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build-host" -j"$jobs" --target glidra-dict
  host=(-DGLIDRA_LINUX_DICT_TOOL="$build-host/tools/glidra-dict")
  ;;
esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DGLIDRA_BUILD_BENCHMARKS=OFF \
  -DGTest_DIR="$gtest/install/lib/cmake/GTest" "${host[@]}" "$@" >/dev/null
# The build compiles the shipped dictionary with the Windows glidra-dict under Wine.
"$build/wine-run.sh" --start
trap '"$build/wine-run.sh" --stop' EXIT
cmake --build "$build" -j"$jobs"
(cd "$build" && cpack -G "NSIS;ZIP" >/dev/null)
ls -l "$build"/Glidra-*-win64.exe "$build"/Glidra-*-win64.zip
