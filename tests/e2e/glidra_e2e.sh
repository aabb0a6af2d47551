#!/usr/bin/env bash
# End-to-end run of the real keyboard: a private Xvfb with openbox, a receiving X client that
# holds the focus and logs the text it gets, and glidra started in a temporary folder. The
# mouse is driven through XTest (xdotool): the dictionary is compiled from the context menu,
# then taps, quick repeated taps and one stroke are typed. Checks the bytes received, that the
# receiver kept the focus, that the keyboard stays above it, idle CPU and resident memory, and a
# clean quit on SIGTERM.
#
# usage: glidra_e2e.sh GLIDRA RECEIVER [SANITIZED]   (exit 77: a needed tool is missing)
set -euo pipefail

glidra=$(realpath "$1")
receiver=$(realpath "$2")
sanitized=${3:-OFF}

for tool in Xvfb openbox xdotool xprop timeout; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/glidra_e2e.XXXXXX)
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
  if [[ -f $work/received.bin ]]; then
    echo "received so far: $(od -An -c "$work/received.bin" | tr -s ' ')" >&2
  fi
  local log
  for log in "$work"/*.log; do
    if [[ -s $log ]]; then
      echo "--- ${log##*/}:" >&2
      tail -n 20 "$log" >&2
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

# ---- X server and window manager -------------------------------------------------------------
mkdir -m 0700 "$work/xdg" "$work/home"
export XDG_RUNTIME_DIR=$work/xdg HOME=$work/home
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkfifo "$work/display.fifo" "$work/wm.fifo"

Xvfb -screen 0 1280x800x24 -nolisten tcp -noreset -displayfd 3 3>"$work/display.fifo" \
  2>"$work/xvfb.log" &
pids+=($!)
display=$(timeout 15 head -n1 "$work/display.fifo") || fail "Xvfb did not start"
export DISPLAY=:$display

openbox --sm-disable --startup "sh -c 'echo up > $work/wm.fifo'" 2>"$work/openbox.log" &
pids+=($!)
timeout 15 head -n1 "$work/wm.fifo" >/dev/null || fail "openbox did not start"

# ---- the receiver, holding the focus ---------------------------------------------------------
"$receiver" "$work/received.bin" >"$work/receiver.out" 2>"$work/receiver.log" &
pids+=($!)
wait_for 15 "the receiver's window" test -s "$work/receiver.out"
receiver_window=$(head -n1 "$work/receiver.out")
timeout 15 xdotool windowactivate --sync "$receiver_window" >/dev/null 2>&1 ||
  timeout 15 xdotool windowfocus --sync "$receiver_window" || fail "cannot focus the receiver"

# ---- the keyboard ----------------------------------------------------------------------------
mkdir "$work/run"
printf '%s\n' HALLO HALO HAUS HAND HUND LAND >"$work/run/words.txt"
(cd "$work/run" && exec "$glidra" 2>"$work/glidra.log") &
glidra_pid=$!
pids+=("$glidra_pid")
keyboard_window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Glidra Prototype' |
  head -n1) || fail "the keyboard window did not appear"
[[ -n $keyboard_window ]] || fail "the keyboard window did not appear"

focused() { [[ $(xdotool getwindowfocus) == "$receiver_window" ]]; }
wait_for 10 "the receiver to hold the focus" focused

# The centre of the key in column c, row r of the 905 x 369 paint box.
key_x() { echo $(((2 * $1 + 1) * 905 / 26)); }
key_y() { echo $(((2 * $1 + 1) * 369 / 14)); }
move_to_key() { xdotool mousemove --window "$keyboard_window" "$(key_x "$1")" "$(key_y "$2")"; }
tap() { # column row
  move_to_key "$1" "$2"
  xdotool click 1
}

# ---- compile the dictionary from the context menu --------------------------------------------
xdotool mousemove --window "$keyboard_window" 450 300 click 3
menu_open() { (($(xdotool search --onlyvisible --pid "$glidra_pid" 2>/dev/null | wc -l) >= 2)); }
wait_for 10 "the context menu" menu_open
xdotool mousemove --window "$keyboard_window" 480 312 click 1
wait_for 30 "worddict.dat" test -s "$work/run/worddict.dat"
menu_closed() { ! menu_open; }
wait_for 10 "the context menu to close" menu_closed
focused || fail "the compile took the focus from the receiver"

# ---- taps and one stroke ---------------------------------------------------------------------
: >"$work/expected.bin"
expect() { # appends to the expected text and waits until exactly that has arrived
  printf "$1" >>"$work/expected.bin"
  wait_for 15 "$(printf %q "$1")" cmp -s "$work/expected.bin" "$work/received.bin"
}
tap 1 1 && expect 'q'                 # Q
tap 0 3 && tap 2 1 && expect 'W'      # Shift, W
tap 0 2 && tap 11 1 && expect 'Ü'     # Caps Lock, Ü
tap 0 2 && tap 12 6 && expect '€'     # Caps Lock off, €
tap 11 1 && expect 'ü'                # ü
tap 12 0 && expect '\b'               # Backspace
tap 12 1 && expect '\r'               # Enter

# Quick taps, press and release sent separately: the second press of each pair reaches Qt as a
# double click, and every press must still type once.
quick_taps() { # column row count
  move_to_key "$1" "$2"
  local i
  for ((i = 0; i < $3; i++)); do
    xdotool mousedown 1
    xdotool mouseup 1
  done
}
quick_taps 1 1 5 && expect 'qqqqq'      # Q five times
quick_taps 12 0 3 && expect '\b\b\b'     # Backspace three times

# A slow stroke H -> A -> L -> O, 10 pixels and 20 ms per move.
stroke=(mousemove --window "$keyboard_window" "$(key_x 6)" "$(key_y 2)" mousedown 1)
corners=("$(key_x 6) $(key_y 2)" "$(key_x 1) $(key_y 2)" "$(key_x 9) $(key_y 2)"
  "$(key_x 9) $(key_y 1)")
for ((i = 1; i < ${#corners[@]}; i++)); do
  read -r x0 y0 <<<"${corners[i - 1]}"
  read -r x1 y1 <<<"${corners[i]}"
  dx=$((x1 - x0)) dy=$((y1 - y0))
  steps=$(((${dx#-} + ${dy#-}) / 10 + 1))
  for ((s = 1; s <= steps; s++)); do
    stroke+=(sleep 0.02 mousemove --window "$keyboard_window"
      $((x0 + dx * s / steps)) $((y0 + dy * s / steps)))
  done
done
stroke+=(sleep 0.02 mouseup 1)
xdotool "${stroke[@]}"
expect 'halo'

# ---- focus, stacking ---------------------------------------------------------------------------
focused || fail "the receiver lost the focus"
xdotool windowraise "$receiver_window"
stacking_index() { # position of a window in the stacking order, bottom first
  local ids i=0 id
  ids=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr ',' ' ')
  for id in $ids; do
    i=$((i + 1))
    if (($1 == id)); then
      echo "$i"
      return
    fi
  done
}
above() { # true once the keyboard is listed above the receiver
  local k r
  k=$(stacking_index "$keyboard_window")
  r=$(stacking_index "$receiver_window")
  [[ -n $k && -n $r ]] && ((k > r))
}
wait_for 10 "the keyboard to be stacked above the receiver" above
focused || fail "the receiver lost the focus after being raised"

# ---- idle CPU and memory -----------------------------------------------------------------------
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$glidra_pid/stat"; }
before=$(cpu_ticks)
sleep 1 # the measuring interval, not a wait for readiness
after=$(cpu_ticks)
idle_ticks=$((after - before))
rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$glidra_pid/status")
echo "glidra idle: $idle_ticks clock ticks of CPU in 1 s (tick = 1/$(getconf CLK_TCK) s);" \
  "VmRSS: $rss_kib KiB"
((idle_ticks <= 2)) || fail "glidra used $idle_ticks ticks of CPU while idle"
if [[ $sanitized != ON ]]; then
  ((rss_kib <= 80 * 1024)) || fail "glidra's resident memory is $rss_kib KiB (limit 80 MiB)"
fi

# ---- clean quit on SIGTERM ---------------------------------------------------------------------
kill -TERM "$glidra_pid"
gone() { ! kill -0 "$glidra_pid" 2>/dev/null || [[ $(awk '{ print $3 }' "/proc/$glidra_pid/stat" 2>/dev/null) == Z ]]; }
wait_for 15 "glidra to quit" gone
status=0
wait "$glidra_pid" || status=$?
((status == 0)) || { cat "$work/glidra.log" >&2; fail "glidra exited with status $status"; }
echo "PASS"
