#!/usr/bin/env bash
# End-to-end run of the real keyboard: a private Xvfb with openbox, a receiving X client that
# holds the focus and logs the text it gets, and glidra started in a temporary folder. The
# mouse is driven through XTest (xdotool): the dictionary is compiled from the context menu,
# then taps, quick repeated taps, a held Backspace and one stroke are typed; last, whole-stroke
# matching is switched on from the menu, a stroke types a word in its list spelling, and a
# sentence is typed from strokes and taps. Before the compile, a stroke fails
# for want of a dictionary: the error must show over the keys with the stroke in red, in no
# window of its own. Checks the bytes received, that the receiver kept the focus throughout,
# that the keyboard stays above it, idle CPU and resident memory, and a clean quit on SIGTERM.
#
# usage: glidra_e2e.sh GLIDRA RECEIVER PIXELS [SANITIZED]   (exit 77: a needed tool is missing)
set -euo pipefail

glidra=$(realpath "$1")
receiver=$(realpath "$2")
pixels=$(realpath "$3")
sanitized=${4:-OFF}

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_start glidra_e2e Xvfb openbox xdotool xprop timeout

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
printf '%s\n' HALLO HALO HAUS HAND Hund LAND das ist gut wir gehen >"$work/run/words.txt"
(cd "$work/run" && exec "$glidra" 2>"$work/glidra.log") &
glidra_pid=$!
pids+=("$glidra_pid")
keyboard_window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Glidra Prototype' |
  head -n1) || fail "the keyboard window did not appear"
[[ -n $keyboard_window ]] || fail "the keyboard window did not appear"

focused() { [[ $(xdotool getwindowfocus) == "$receiver_window" ]]; }
wait_for 10 "the receiver to hold the focus" focused

# The centre of the key in column c, row r of the 905 x 369 paint box, which lies top pixels
# below the window's top (under the candidate strip, once there is one).
top=0
key_x() { echo $(((2 * $1 + 1) * 905 / 26)); }
key_y() { echo $((top + (2 * $1 + 1) * 369 / 14)); }
# A tap on the key in column c, row r. The next move must wait until the keyboard has seen the
# release (the X server may process a queued release after a later pointer warp from another
# client), so every tap and stroke is followed by a wait for what it does.
tap() { # column row
  xdotool mousemove --window "$keyboard_window" "$(key_x "$1")" "$(key_y "$2")" click 1
}
# A slow stroke through the centres of keys given as "column row", 10 pixels and 20 ms per move.
slow_stroke() {
  local keys=("$@") stroke i s c r x0 y0 x1 y1 dx dy steps
  read -r c r <<<"${keys[0]}"
  x1=$(key_x "$c") y1=$(key_y "$r")
  stroke=(mousemove --window "$keyboard_window" "$x1" "$y1" mousedown 1)
  for ((i = 1; i < ${#keys[@]}; i++)); do
    x0=$x1 y0=$y1
    read -r c r <<<"${keys[i]}"
    x1=$(key_x "$c") y1=$(key_y "$r")
    dx=$((x1 - x0)) dy=$((y1 - y0))
    steps=$(((${dx#-} + ${dy#-}) / 10 + 1))
    for ((s = 1; s <= steps; s++)); do
      stroke+=(sleep 0.02 mousemove --window "$keyboard_window"
        $((x0 + dx * s / steps)) $((y0 + dy * s / steps)))
    done
  done
  stroke+=(sleep 0.02 mouseup 1)
  # Strokes are timed by their events' time stamps, so a sleep stretched by a busy machine is a
  # real pause in this input: the sender runs at a higher priority where it may (as root).
  nice -n -10 xdotool "${stroke[@]}" 2> >(grep -v "cannot set niceness" >&2)
}
pixel() { "$pixels" "$keyboard_window" "$1" "$2"; } # x y: "R G B"
glidra_windows() { xdotool search --onlyvisible --pid "$glidra_pid" 2>/dev/null | wc -l; }

: >"$work/expected.bin"
expect() { # appends to the expected text and waits until exactly that has arrived
  printf "$1" >>"$work/expected.bin"
  wait_for 15 "$(printf %q "$1")" cmp -s "$work/expected.bin" "$work/received.bin"
}
# expect_stroke WORD...: as expect, for the word of a slow stroke, which may be any of the WORDs.
# The X server stamps each event when it takes it, so a sleep of the sender that a busy machine
# stretches is a pause on the key under the pointer: a corner of the stroke, which can make a
# stroke over H-A-L-O type HALLO, which lies as near as HALO to the key string with that corner.
expect_stroke() {
  local candidate
  stroke_typed() {
    for candidate in "$@"; do
      cmp -s <(cat "$work/expected.bin" && printf '%s' "$candidate") "$work/received.bin" && return
    done
    return 1
  }
  wait_for 15 "$(printf '%q ' "$@")" stroke_typed "$@"
  printf '%s' "$candidate" >>"$work/expected.bin"
}

# ---- a stroke without a dictionary ------------------------------------------------------------
# The error shows on a line over the keys (no dialog, no focus taken), says what to do, and the
# stroke stays as red circles until the next tap, which also clears the line.
slow_stroke "6 2" "1 2" "9 2"         # H -> A -> L
error="worddict.dat not found in $work/run: right-click the keyboard and choose Compile"
wait_for 10 "the error report" grep -qF "$error (No such file or directory)" "$work/glidra.log"
focused || fail "the error took the focus from the receiver"
(($(glidra_windows) == 1)) || fail "the error opened a window"
[[ ! -s $work/received.bin ]] || fail "a failed stroke typed something"
red_circle() { [[ $(pixel "$(key_x 6)" $(($(key_y 2) - 7))) == "255 64 64" ]]; }
error_line() { [[ $(pixel 900 360) == "255 236 160" ]]; }
wait_for 10 "the stroke in red" red_circle
wait_for 10 "the error line" error_line
tap 1 1 && expect 'q'                 # Q
no_error_line() { ! error_line && ! red_circle; }
wait_for 10 "the tap to clear the error line" no_error_line

# ---- compile the dictionary from the context menu --------------------------------------------
xdotool mousemove --window "$keyboard_window" 450 300 click 3
menu_open() { (($(glidra_windows) >= 2)); }
wait_for 10 "the context menu" menu_open
xdotool mousemove --window "$keyboard_window" 480 312 click 1
wait_for 30 "worddict.dat" test -s "$work/run/worddict.dat"
menu_closed() { ! menu_open; }
wait_for 10 "the context menu to close" menu_closed
focused || fail "the compile took the focus from the receiver"

# ---- taps and one stroke ---------------------------------------------------------------------
# The Shift and Caps Lock keys type nothing; the key's face shows when the tap has been seen.
face() { pixel $(($(key_x "$1") - 25)) $(($(key_y "$2") - 20)); }
dark() { [[ $(face "$1" "$2") == "32 32 32" ]]; }
light() { [[ $(face "$1" "$2") == "255 255 255" ]]; }
tap 1 1 && expect 'q'                                   # Q
tap 0 3 && wait_for 10 "Shift" dark 0 3
tap 2 1 && expect 'W'                                   # Shift, W
tap 0 2 && wait_for 10 "Caps Lock" dark 0 2
tap 11 1 && expect 'Ü'                                  # Caps Lock, Ü
tap 0 2 && wait_for 10 "Caps Lock off" light 0 2
tap 12 6 && expect '€'                                  # Caps Lock off, €
tap 11 1 && expect 'ü'                                  # ü
tap 12 0 && expect '\b'                                 # Backspace
tap 12 1 && expect '\r'                                 # Enter

# Quick taps, press and release sent separately: the second press of each pair reaches Qt as a
# double click, and every press must still type once.
quick_taps() { # column row count
  # The move must be done before the first press, which comes from another client.
  xdotool mousemove --sync --window "$keyboard_window" "$(key_x "$1")" "$(key_y "$2")"
  local i
  for ((i = 0; i < $3; i++)); do
    xdotool mousedown 1
    xdotool mouseup 1
  done
}
quick_taps 1 1 5 && expect 'qqqqq'      # Q five times
quick_taps 12 0 3 && expect '\b\b\b'     # Backspace three times

slow_stroke "6 2" "1 2" "9 2" "9 1"   # H -> A -> L -> O
expect_stroke halo hallo

# ---- a held Backspace ------------------------------------------------------------------------
# Held on its key, Backspace repeats (after 500 ms, then every 50 ms) until released, and the
# release types nothing more: no stroke, no pause. Released once three have arrived; a tap on
# Q after it shows that everything has arrived, and nothing but Backspaces came before it.
backspaces() { tr -cd '\b' <"$work/received.bin" | wc -c; }
held_from=$(backspaces)
xdotool mousemove --sync --window "$keyboard_window" "$(key_x 12)" "$(key_y 0)" mousedown 1
repeated() { (($(backspaces) >= held_from + 3)); }
wait_for 15 "a held Backspace to repeat" repeated
xdotool mouseup 1
tap 1 1
ends_in_q() { [[ $(tail -c1 "$work/received.bin") == q ]]; }
wait_for 15 "the tap after the held Backspace" ends_in_q
held=$(($(backspaces) - held_from))
repeats=''
for ((i = 0; i < held; i++)); do repeats+='\b'; done
expect "${repeats}q"
echo "held Backspace: $held Backspaces"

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

# ---- fixed size: no window manager may offer resizing or maximising -------------------------------
hints=$(xprop -id "$keyboard_window" WM_NORMAL_HINTS _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS)
grep -q "minimum size: 905 by 373" <<<"$hints" && grep -q "maximum size: 905 by 373" <<<"$hints" ||
  fail "the size hints do not fix the size: $hints"
read -r functions decorations < <(sed -n 's/^_MOTIF_WM_HINTS.* = [^,]*, \([^,]*\), \([^,]*\),.*/\1 \2/p' <<<"$hints")
# Motif functions: resize 0x2, maximise 0x10; decorations: resize handles 0x4, maximise 0x40.
((functions != 0 && (functions & 0x12) == 0 && (decorations & 0x44) == 0)) ||
  fail "the Motif hints offer resizing or maximising: $hints"
if grep -qE "_NET_WM_ALLOWED_ACTIONS.*(MAXIMIZE|RESIZE)" <<<"$hints"; then
  fail "the window manager offers resizing or maximising: $hints"
fi

# ---- whole-stroke matching from the context menu ---------------------------------------------
# Its item is the menu's second; the window grows by the 40-pixel candidate strip over the keys,
# and a stroke types the word as the list spells it, after a space.
xdotool mousemove --window "$keyboard_window" 450 300 click 3
wait_for 10 "the context menu" menu_open
menu=$(xdotool search --onlyvisible --pid "$glidra_pid" | grep -vx "$keyboard_window" | head -n1)
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1 # of Compile, it, Size
wait_for 10 "the context menu to close" menu_closed
grown() { xprop -id "$keyboard_window" WM_NORMAL_HINTS | grep -q "minimum size: 905 by 413"; }
wait_for 10 "the window to grow by the candidate strip" grown
grep -qx "decoder=shape" "$work/run/settings.txt" || fail "the choice was not kept in settings.txt"
top=40
slow_stroke "6 2" "7 1" "8 3" "3 2"   # H -> U -> N -> D
expect ' Hund'
focused || fail "whole-stroke matching took the focus from the receiver"

# ---- a sentence in whole-stroke mode -----------------------------------------------------------
# After Enter a stroked word begins with a capital; after a tapped "." the next word gets its
# space and, beginning a sentence, a capital.
# Each step waits for its text: the next one's first move may otherwise be handled before this
# one's release, and both would make one stroke.
tap 12 1 && expect '\r'                                      # Enter
slow_stroke "3 2" "1 2" "2 2" && expect 'Das'                # D -> A -> S
slow_stroke "8 1" "2 2" "5 1" && expect ' ist'               # I -> S -> T
slow_stroke "5 2" "7 1" "5 1" && expect ' gut'               # G -> U -> T
tap 11 4 && expect '.'                                       # .
slow_stroke "2 1" "8 1" "4 1" && expect ' Wir'               # W -> I -> R
slow_stroke "5 2" "3 1" "6 2" "3 1" "8 3" && expect ' gehen' # G -> E -> H -> E -> N
tap 11 4 && expect '.'                                       # .

# ---- idle CPU and memory -----------------------------------------------------------------------
expect_idle "$glidra_pid" glidra
rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$glidra_pid/status")
echo "glidra VmRSS: $rss_kib KiB"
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
