#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Glidra need, and only those
# that are missing. Non-interactive; as root directly, otherwise through sudo.
# "install-deps.sh test" adds the group that only ./test needs (the Windows leg).
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  # engine tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the window and key output
  qt6-base-dev libgl-dev libxtst-dev libx11-dev fonts-dejavu-core
  # end-to-end tests: a virtual X server, a window manager and X tools
  xvfb openbox xterm xdotool x11-utils
  # the German word list used as the real dictionary
  wngerman
  # fuzzers
  clang libclang-rt-14-dev
  # the Windows cross build that keeps the Windows files compiling
  g++-mingw-w64-x86-64-posix
)
# ./test only: Wine runs the Windows build's tests, NSIS makes its installer, xwd its screenshot.
# Installed without recommends (Wine would otherwise pull in Mono, Gecko and a desktop's worth).
test_packages=(wine wine64 fonts-wine nsis x11-apps)

install_missing() { # <apt-get install options...> -- <packages...>
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  local install=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y "${options[@]}")
  if ! "${install[@]}" "${missing[@]}"; then
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update
    "${install[@]}" "${missing[@]}"
  fi
}

install_missing -- "${packages[@]}"
if [ "${1:-}" = test ]; then
  install_missing --no-install-recommends -- "${test_packages[@]}"
fi
