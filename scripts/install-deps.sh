#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Glidra need, and only those
# that are missing. Non-interactive; as root directly, otherwise through sudo.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  # engine tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the window and key output
  qt6-base-dev libgl-dev libxtst-dev libx11-dev fonts-dejavu-core
  # the Wayland keyboard: protocol code generation, keymaps, Qt's Wayland platform
  libwayland-dev wayland-protocols libxkbcommon-dev qt6-wayland
  # end-to-end tests: a virtual X server, a window manager and X tools
  xvfb openbox xterm xdotool x11-utils
  # Wayland end-to-end tests: a headless compositor, screenshots, X clients under it
  sway grim xwayland jq
  # the German word list used as the real dictionary
  wngerman
  # fuzzers
  clang libclang-rt-14-dev
  # the Windows cross build that keeps the Windows files compiling
  g++-mingw-w64-x86-64-posix
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y "${missing[@]}"
fi
