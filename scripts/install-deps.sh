#!/usr/bin/env bash
# Installs the Debian packages that Glidra needs, and only those that are missing: "run" (the
# default) what building and running the keyboard need, "test" also what the tests need.
# Non-interactive; as root directly, otherwise through sudo.
#
# usage: install-deps.sh [run|test]
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config zlib1g-dev
  # the window and key output
  qt6-base-dev libgl-dev libxtst-dev libx11-dev fonts-dejavu-core
  # the Wayland keyboard: protocol code generation, keymaps, Qt's Wayland platform
  libwayland-dev wayland-protocols libxkbcommon-dev qt6-wayland
  # the German word list used as the real dictionary
  wngerman
)
# German text whose word counts weight the whole-stroke decoder (wordfreq.txt). Installed
# without recommends: only the text is wanted, not the programs that come with it (dasher-data
# would bring dasher into the desktop's menu).
text_packages=(fortunes-de manpages-de dasher-data)
test_packages=(
  # German text not counted for wordfreq.txt, for measuring the decoders' accuracy
  debian-reference-de
  # the format check
  clang-format
  # engine tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # end-to-end tests: a virtual X server, a window manager and X tools
  xvfb openbox xterm xdotool x11-utils
  # the installed tree: its desktop entry's check and a start from that entry
  desktop-file-utils libgtk-3-bin
  # Wayland end-to-end tests: a headless compositor, screenshots, X clients under it
  sway grim xwayland jq
  # fuzzers
  clang libclang-rt-14-dev
  # the Windows cross build
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
)
# The Windows leg of the tests: Wine runs the Windows build's tests, NSIS makes its installer, 7-Zip
# lists and unpacks it for its test, xwd takes its screenshot. Installed without recommends (Wine
# would otherwise pull in Mono, Gecko and a desktop's worth).
windows_test_packages=(wine wine64 fonts-wine nsis p7zip-full x11-apps)
case ${1:-run} in
run) ;;
test) packages+=("${test_packages[@]}") ;;
*)
  echo "usage: $0 [run|test]" >&2
  exit 2
  ;;
esac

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
install_missing --no-install-recommends -- "${text_packages[@]}"
if [ "${1:-run}" = test ]; then
  install_missing --no-install-recommends -- "${windows_test_packages[@]}"
fi
