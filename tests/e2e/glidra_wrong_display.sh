#!/usr/bin/env bash
# A display that does not answer ends glidra with one line on standard error and status 1, not
# with an abort inside Qt.
# usage: glidra_wrong_display.sh GLIDRA
set -u
out=$(env -u WAYLAND_DISPLAY DISPLAY=:4242 timeout 60 "$1" 2>&1)
status=$?
expected="glidra: cannot connect to the X display ':4242'"
if [[ $status -ne 1 || $out != "$expected" ]]; then
  echo "FAIL: status $status, output: $out"
  exit 1
fi
