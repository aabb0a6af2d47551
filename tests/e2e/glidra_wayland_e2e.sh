#!/usr/bin/env bash
# End-to-end run on Wayland: a fresh headless sway (as the unprivileged user nobody, since sway
# refuses root), a Qt text field as the receiver holding the focus, and the virtual-keyboard key
# output typing into it; then the same text into xterm through Xwayland. Every step waits until
# the receiver's text equals the expected text.
#
# usage: glidra_wayland_e2e.sh RECEIVER KEYS [SANITIZED]   (exit 77: a needed tool is missing)
set -euo pipefail

receiver=$(realpath "$1")
keys=$(realpath "$2")
sanitized=${3:-OFF}

for tool in sway swaymsg jq setpriv timeout; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
export LC_ALL=C.UTF-8

work=$(mktemp -d /tmp/glidra_wayland_e2e.XXXXXX)
chmod 0755 "$work"
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work"/received*.txt; do
    [[ -f $f ]] && echo "${f##*/} so far: $(od -An -c "$f" | tr -s ' ')" >&2
  done
  for f in "$work"/*.log; do
    if [[ -s $f ]]; then
      echo "--- ${f##*/}:" >&2
      tail -n 20 "$f" >&2
    fi
  done
  exit 1
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds, failing after SECONDS.
wait_for() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.05
  done
}

# ---- sway, headless, as nobody ---------------------------------------------------------------
nobody=65534
mkdir -m 0700 "$work/sway-runtime" "$work/xdg" "$work/home"
chown "$nobody:$nobody" "$work/sway-runtime"
mkfifo -m 0666 "$work/ready.fifo"
cat >"$work/sway.conf" <<CONF
output HEADLESS-1 resolution 1024x768
xwayland enable
default_border none
exec sh -c 'echo \$WAYLAND_DISPLAY > $work/ready.fifo'
CONF
chmod 0644 "$work/sway.conf"
setpriv --reuid=$nobody --regid=$nobody --clear-groups env -i PATH=/usr/bin:/bin \
  HOME="$work/sway-runtime" XDG_RUNTIME_DIR="$work/sway-runtime" WLR_BACKENDS=headless \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
socket=$(timeout 15 head -n1 "$work/ready.fifo") || fail "sway did not start"
export WAYLAND_DISPLAY=$work/sway-runtime/$socket
SWAYSOCK=$(echo "$work"/sway-runtime/sway-ipc.*.sock)
export SWAYSOCK XDG_RUNTIME_DIR=$work/xdg HOME=$work/home QT_QPA_PLATFORM=wayland
unset DISPLAY

# focused_app APP: true while the window whose app_id (or X class) is APP has the focus.
focused_app() {
  [[ $(swaymsg -t get_tree | jq -r '.. | objects | select(.focused? == true) |
    (.app_id // .window_properties.class // "")') == "$1" ]]
}

# ---- the Qt receiver ---------------------------------------------------------------------------
"$receiver" "$work/received.txt" >"$work/receiver.out" 2>"$work/receiver.log" &
pids+=($!)
wait_for 20 "the receiver to be focused" focused_app wayland_receiver

# ---- the key output alone ----------------------------------------------------------------------
coproc KEYS { exec "$keys" 2>"$work/keys.log"; }
pids+=("$KEYS_PID")
read -r -t 15 line <&"${KEYS[0]}" && [[ $line == ready ]] || fail "the key output did not start"
# send COMMAND: one command to the key output, waiting for its "ok".
send() {
  echo "$1" >&"${KEYS[1]}"
  read -r -t 30 line <&"${KEYS[0]}" && [[ $line == ok ]] || fail "the key output failed on: $1"
}
expected=
# expect FILE TEXT: waits until FILE holds exactly TEXT.
expect() {
  local file=$1 want=$2
  same() { [[ $(<"$file") == "$want" ]] 2>/dev/null; }
  wait_for 15 "$(printf %q "$want") in ${file##*/}" same
}

send "text Hallo äß€😀𝄞ok" && expected+="Hallo äß€😀𝄞ok" && expect "$work/received.txt" "$expected"
send "shift on" && send "text abc" && send "text ä" && send "shift off"
expected+="abcä" && expect "$work/received.txt" "$expected"
send "backspace" && send "backspace" && expected=${expected%??} && expect "$work/received.txt" "$expected"
send "enter" && send "text x" && expected+=$'\nx' && expect "$work/received.txt" "$expected"
# 600 characters in one go, more than there are keys: the output waits for the connection.
burst=
for ((i = 0; i < 600; i++)); do printf -v ch "\\u$(printf %04X $((0x4E00 + i % 300)))"; burst+=$ch; done
send "burst 600" && expected+=$burst && expect "$work/received.txt" "$expected"
focused_app wayland_receiver || fail "the receiver lost the focus"

# ---- xterm through Xwayland --------------------------------------------------------------------
if command -v xterm >/dev/null && command -v Xwayland >/dev/null; then
  # Xwayland starts on the first X client; X clients must run as sway's user.
  touch "$work/received-xterm.txt" && chown "$nobody:$nobody" "$work/received-xterm.txt"
  swaymsg exec "env LC_ALL=C.UTF-8 xterm -u8 -class glidra-xterm -e sh -c 'stty raw -echo; exec cat > $work/received-xterm.txt'" >/dev/null
  wait_for 30 "xterm to be focused" focused_app glidra-xterm
  send "text Hallo äß€😀 𝄞ok" && send "shift on" && send "text Ab" && send "shift off"
  send "backspace" && send "enter"
  expect "$work/received-xterm.txt" $'Hallo äß€😀 𝄞okAb\177\r'
  focused_app glidra-xterm || fail "xterm lost the focus"
fi
echo "PASS"
