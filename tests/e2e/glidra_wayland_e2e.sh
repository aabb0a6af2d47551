#!/usr/bin/env bash
# End-to-end run on Wayland: a fresh headless sway (as the unprivileged user nobody, since sway
# refuses root), a Qt text field as the receiver holding the focus, a virtual pointer, and glidra
# as a layer-shell keyboard. First the virtual-keyboard key output alone types into the receiver
# (exact text, Shift, Backspace, Enter, a burst longer than the keys); then glidra: the dictionary
# compiled from the right-click popup, taps and a slow stroke, whole-stroke matching switched on
# and off from the popup (the surface and its exclusive zone follow the candidate strip) with a
# stroke typed in the list's spelling; then the same into xterm through Xwayland. Every step waits
# until the receiver's text equals the expected text. Also checks that the receiver keeps the
# focus, that the workspace shrinks by the keyboard's height, idle CPU and memory, and a clean
# quit on SIGTERM; prints start-up time and release-to-text latency.
#
# usage: glidra_wayland_e2e.sh GLIDRA RECEIVER POINTER KEYS [SANITIZED] [SCREENSHOT.png]
#        (exit 77: a needed tool is missing)
set -euo pipefail

glidra=$(realpath "$1")
receiver=$(realpath "$2")
pointer=$(realpath "$3")
keys=$(realpath "$4")
sanitized=${5:-OFF}
screenshot=${6:-}

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_start glidra_wayland_e2e sway swaymsg jq grim setpriv timeout
chmod 0755 "$work"
wait_interval=0.02
export LC_ALL=C.UTF-8

now_ms() { echo $(($(date +%s%N) / 1000000)); }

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
unset DISPLAY GLIDRA_BACKEND

# focused_app APP: true while the window whose app_id (or X class) is APP has the focus.
focused_app() {
  [[ $(swaymsg -t get_tree | jq -r '.. | objects | select(.focused? == true) |
    (.app_id // .window_properties.class // "")') == "$1" ]]
}
workspace_height() { swaymsg -t get_workspaces | jq '.[] | select(.focused) | .rect.height'; }

# start_tool NAME COMMAND...: runs a line-command tool with its stdin and stdout on FIFOs, kept
# open as the descriptors ${NAME}_IN and ${NAME}_OUT, and waits for its "ready".
start_tool() {
  local name=$1 line
  shift
  mkfifo "$work/$name.in" "$work/$name.out"
  "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.log" &
  pids+=($!)
  eval "exec {${name}_IN}>\"$work/$name.in\" {${name}_OUT}<\"$work/$name.out\""
  local out_fd=${name}_OUT
  read -r -t 15 line <&"${!out_fd}" && [[ $line == ready ]] || fail "$name did not start"
}
# tell NAME COMMAND: one command to a tool, waiting for its "ok".
tell() {
  local in_fd=${1}_IN out_fd=${1}_OUT line
  echo "$2" >&"${!in_fd}"
  read -r -t 30 line <&"${!out_fd}" && [[ $line == ok ]] || fail "$1 failed on: $2"
}
# holds FILE TEXT: true when FILE holds exactly TEXT (trailing newlines included).
holds() { [[ -f $1 ]] && cmp -s "$1" <(printf %s "$2"); }
# expect FILE TEXT [SECONDS]: waits until FILE holds exactly TEXT.
expect() { wait_for "${3:-15}" "$(printf %q "$2") in ${1##*/}" holds "$1" "$2"; }

# pixel X Y: the screen's colour there as "R G B" (grim's PPM ends with the pixel's 3 bytes).
pixel() { grim -t ppm -g "$1,$2 1x1" - 2>/dev/null | tail -c 3 | od -An -tu1 | tr -s ' ' | sed 's/^ //'; }

# ---- the Qt receiver ---------------------------------------------------------------------------
"$receiver" "$work/received.txt" >"$work/receiver.out" 2>"$work/receiver.log" &
pids+=($!)
wait_for 20 "the receiver to be focused" focused_app wayland_receiver

# ---- the keyboard ------------------------------------------------------------------------------
start_tool pointer "$pointer" 1024 768
full_height=$(workspace_height)
mkdir "$work/run"
printf '%s\n' HALLO HALO HAUS HAND Hund LAND >"$work/run/words.txt"
start_ms=$(now_ms)
(cd "$work/run" && exec "$glidra" 2>"$work/glidra.log") &
glidra_pid=$!
pids+=("$glidra_pid")
shrunk() { (($(workspace_height) == full_height - 373)); }
wait_for 20 "the workspace to shrink by the keyboard's height" shrunk
# The zone is granted before the first frame is drawn; input before that goes elsewhere. Drawn:
# the keyboard's bottom strip differs from the desktop background beside it.
kx=60 ky=395
on_screen() { [[ $(pixel $((kx + 450)) 766) != "$(pixel 10 766)" ]]; }
wait_for 20 "the keyboard's first frame" on_screen
echo "glidra start-up (launch to first frame on screen): $(($(now_ms) - start_ms)) ms"
focused_app wayland_receiver || fail "the keyboard took the focus"

# The keyboard: 905 x 373 at the bottom centre of the 1024 x 768 output, the key area 905 x 369.
key_x() { echo $((kx + (2 * $1 + 1) * 905 / 26)); }
key_y() { echo $((ky + (2 * $1 + 1) * 369 / 14)); }
tap() { # column row
  tell pointer "move $(key_x "$1") $(key_y "$2")"
  tell pointer "press left" && tell pointer "release left"
}

# ---- compile the dictionary from the right-click popup ----------------------------------------
# Opened high enough on the keys for all its items (30 pixels each) to fit below the pointer.
menu_y=$((ky + 100))
tell pointer "move $((kx + 450)) $menu_y"
# The button is held until the menu shows: the compositor grants the menu its pointer grab only
# while the button that opened it is down.
tell pointer "press right"
menu_shown() { [[ $(pixel $((kx + 450 + 70)) $((menu_y + 3))) == "240 240 240" ]]; }
wait_for 20 "the popup menu" menu_shown
tell pointer "release right"
tell pointer "move $((kx + 450 + 40)) $((menu_y + 15))"
tell pointer "press left" && tell pointer "release left"
wait_for 30 "worddict.dat" test -s "$work/run/worddict.dat"
focused_app wayland_receiver || fail "the compile took the focus from the receiver"

# stroke "COLUMN ROW"...: presses on the first key and moves slowly through the others, 10 pixels
# and 20 ms per move, without releasing.
stroke() {
  local i s x0 y0 x1 y1
  read -r x0 y0 <<<"$1"
  tell pointer "move $(key_x "$x0") $(key_y "$y0")" && tell pointer "press left"
  for ((i = 2; i <= $#; i++)); do
    local prev=$((i - 1))
    read -r x0 y0 <<<"${!prev}"
    read -r x1 y1 <<<"${!i}"
    x0=$(key_x "$x0") y0=$(key_y "$y0") x1=$(key_x "$x1") y1=$(key_y "$y1")
    local dx=$((x1 - x0)) dy=$((y1 - y0))
    local steps=$(((${dx#-} + ${dy#-}) / 10 + 1))
    for ((s = 1; s <= steps; s++)); do
      tell pointer "wait 20" && tell pointer "move $((x0 + dx * s / steps)) $((y0 + dy * s / steps))"
    done
  done
}
# type_sequence FILE EXPECTED...: the taps and the strokes, with the expected text after each.
type_sequence() {
  local file=$1
  tap 1 1 && expect "$file" "$2"                 # q
  tap 0 3 && tap 2 1 && expect "$file" "$3"      # Shift, W
  tap 0 2 && tap 11 2 && expect "$file" "$4"     # Caps Lock, Ä
  tap 0 2 && tap 12 6 && expect "$file" "$5"     # Caps Lock off, €
  tap 11 2 && expect "$file" "$6"                # ä
  tap 12 0 && expect "$file" "$7"                # Backspace
  tap 12 1 && expect "$file" "$8"                # Enter
  # A slow stroke H -> A -> L -> O, 10 pixels and 20 ms per move.
  stroke "6 2" "1 2" "9 2" "9 1"
  if [[ $file == "$work/received.txt" && -n $screenshot ]]; then
    grim "$screenshot" # the stroke drawn, before its release
  fi
  tell pointer "wait 20" && tell pointer "release left"
  local released=$(now_ms)
  until holds "$file" "$9"; do
    (($(now_ms) - released < 15000)) || fail "timed out waiting for the stroke's word in ${file##*/}"
    sleep 0.002
  done
  echo "release to last key in ${file##*/}: $(($(now_ms) - released)) ms"
  # A drag from Z straight up off the keyboard, released above it: the moves and the release
  # outside still count, so the stroke ends at the key nearest to the release point, 6.
  stroke "6 1"
  tell pointer "move $(key_x 6) $((ky - 40))" && tell pointer "wait 20"
  tell pointer "move $(key_x 6) $((ky - 95))" && tell pointer "release left"
  expect "$file" "${10}"
}
type_sequence "$work/received.txt" q qW qWÄ qWÄ€ qWÄ€ä qWÄ€ qWÄ€$'\n' qWÄ€$'\nhalo' \
  qWÄ€$'\nhaloz6'
text=qWÄ€$'\nhaloz6'
focused_app wayland_receiver || fail "the receiver lost the focus"

# ---- whole-stroke matching from the popup's second item ----------------------------------------
# The surface and its exclusive zone grow upwards by the 40-pixel candidate strip over the keys,
# which stay where they were, and a stroke types the word as the list spells it. Switched off
# again, the surface shrinks back.
switch_decoder() {
  tell pointer "move $((kx + 450)) $menu_y"
  tell pointer "press right"
  wait_for 20 "the popup menu" menu_shown
  tell pointer "release right"
  tell pointer "move $((kx + 450 + 40)) $((menu_y + 45))"
  tell pointer "press left" && tell pointer "release left"
}
switch_decoder
grown() { (($(workspace_height) == full_height - 413)); }
wait_for 20 "the exclusive zone to grow by the candidate strip" grown
strip_drawn() { [[ $(pixel $((kx + 450)) $((ky - 38))) == "48 48 48" ]]; }
wait_for 20 "the candidate strip" strip_drawn
stroke "6 2" "7 1" "8 3" "3 2" # H -> U -> N -> D
tell pointer "wait 20" && tell pointer "release left"
text+="Hund" && expect "$work/received.txt" "$text"
focused_app wayland_receiver || fail "whole-stroke matching took the focus from the receiver"
switch_decoder
wait_for 20 "the exclusive zone to shrink back" shrunk
strip_gone() { ! strip_drawn; }
wait_for 20 "the candidate strip to go" strip_gone

# ---- the key output alone ----------------------------------------------------------------------
start_tool keys "$keys"
tell keys "text Hallo äß€😀𝄞ok" && text+="Hallo äß€😀𝄞ok" && expect "$work/received.txt" "$text"
tell keys "shift on" && tell keys "text abc" && tell keys "text ä" && tell keys "shift off"
text+="abcä" && expect "$work/received.txt" "$text"
tell keys "backspace" && tell keys "backspace" && text=${text%??}
expect "$work/received.txt" "$text"
tell keys "enter" && tell keys "text x" && text+=$'\nx' && expect "$work/received.txt" "$text"
# 1000 characters in one go, more than the connection's buffer holds: the output waits for the
# compositor to read. Then 260 different ones, more than there are keys: the least recently
# used lose theirs.
burst() { # COUNT DISTINCT
  local i hex ch
  for ((i = 0; i < $1; i++)); do
    printf -v hex %04X $((0x4E00 + i % $2))
    printf -v ch "\\u$hex"
    text+=$ch
  done
  # Every new character sends a new keymap, which the compositor and the receiver compile.
  tell keys "burst $1 $2" && expect "$work/received.txt" "$text" 120
}
# Few different characters by default: each new one makes every client compile a new keymap, and
# a receiver slowed by a busy machine then falls so far behind the compositor's events that the
# compositor drops it. The long stress runs (GLIDRA_SOAK=full, plain build) send 50 and 260
# different ones; the keymap's unit test covers the reuse.
burst 1000 8
if [[ $sanitized != ON && ${GLIDRA_SOAK:-} == full ]]; then
  burst 1000 50
  burst 260 260
fi
tell keys "enter" && text+=$'\n' && expect "$work/received.txt" "$text"
focused_app wayland_receiver || fail "the receiver lost the focus to the key output"

# ---- idle CPU and memory -----------------------------------------------------------------------
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$glidra_pid/stat"; }
before=$(cpu_ticks)
sleep 1 # the measuring interval, not a wait for readiness
after=$(cpu_ticks)
idle_ticks=$((after - before))
rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$glidra_pid/status")
echo "glidra idle: $idle_ticks clock ticks of CPU in 1 s (tick = 1/$(getconf CLK_TCK) s);" \
  "VmRSS: $rss_kib KiB"
((idle_ticks == 0)) || fail "glidra used $idle_ticks ticks of CPU while idle"
if [[ $sanitized != ON ]]; then
  ((rss_kib <= 80 * 1024)) || fail "glidra's resident memory is $rss_kib KiB (limit 80 MiB)"
fi

# ---- xterm through Xwayland --------------------------------------------------------------------
if command -v xterm >/dev/null && command -v Xwayland >/dev/null; then
  # Xwayland starts with the first X client, as sway's user; so must the X client.
  install -o $nobody -g $nobody -m 0644 /dev/null "$work/received-xterm.txt"
  swaymsg exec "env LC_ALL=C.UTF-8 xterm -u8 -class glidra-xterm -e sh -c" \
    "'stty raw -echo; exec cat > $work/received-xterm.txt'" >/dev/null
  wait_for 30 "xterm to be focused" focused_app glidra-xterm
  type_sequence "$work/received-xterm.txt" q qW qWÄ qWÄ€ qWÄ€ä qWÄ€ä$'\177' qWÄ€ä$'\177\r' \
    qWÄ€ä$'\177\rhalo' qWÄ€ä$'\177\rhaloz6'
  focused_app glidra-xterm || fail "xterm lost the focus"
  typed=qWÄ€ä$'\177\rhaloz6'

  # ---- an error is shown in a message box; closing it leaves the keyboard running -------------
  rm "$work/run/worddict.dat"
  stroke "6 2" "1 2" "9 2" "9 1"
  tell pointer "release left"
  box_shown() {
    swaymsg -t get_tree |
      jq -e '[.. | objects | select(.name? == "Glidra Prototype")] | length == 1' >/dev/null
  }
  wait_for 15 "the error message box" box_shown
  swaymsg '[title="^Glidra Prototype$"] kill' >/dev/null
  wait_for 15 "xterm to get the focus back" focused_app glidra-xterm
  kill -0 "$glidra_pid" || fail "closing the message box ended glidra"
  tap 1 1 && typed+=q && expect "$work/received-xterm.txt" "$typed"

  # Characters beyond the keyboard's, surrogate pairs included, through the key output alone.
  # (Last: X clients read a key with the keymap they last saw, and every switch between two
  # virtual keyboards sends the other's keymap.)
  tell keys "text Hallo äß€😀 𝄞ok" && typed+="Hallo äß€😀 𝄞ok"
  expect "$work/received-xterm.txt" "$typed"
fi

# ---- clean quit on SIGTERM ---------------------------------------------------------------------
kill -TERM "$glidra_pid"
gone() { ! kill -0 "$glidra_pid" 2>/dev/null || [[ $(awk '{ print $3 }' "/proc/$glidra_pid/stat" 2>/dev/null) == Z ]]; }
wait_for 15 "glidra to quit" gone
status=0
wait "$glidra_pid" || status=$?
((status == 0)) || fail "glidra exited with status $status"
restored() { (($(workspace_height) == full_height)); }
wait_for 10 "the workspace to grow back" restored
echo "PASS"
