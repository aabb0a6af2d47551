#!/usr/bin/env bash
# End-to-end run of the Windows keyboard under Wine: a private Xvfb with openbox, a fresh Wine
# prefix whose user is "Jürgen", a Win32 receiver that holds the activation and logs what it
# gets, and glidra.exe started in a folder like its installed one, so that it makes and fills
# its per-user working folder and compiles the dictionary it lacks. The mouse is driven through
# XTest (xdotool): the dictionary is compiled again from the context menu (clicked by position:
# Wine's menus paint black in Xvfb), then taps, quick taps and one slow stroke are typed, and an
# emoji goes through the key output.
# Checks the bytes received, that the receiver was never deactivated, that the keyboard stays
# above it, idle CPU and resident memory, and a clean quit on WM_CLOSE.
#
# usage: glidra_e2e_win32.sh GLIDRA_EXE RECEIVER_EXE SENDER_EXE   (exit 77: a tool is missing)
# With GLIDRA_E2E_SCREENSHOT=FILE.xwd set, the screen is saved there after the stroke.
set -euo pipefail

glidra=$(realpath "$1")
receiver=$(realpath "$2")
sender=$(realpath "$3")

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_start glidra_e2e_win32 Xvfb openbox xdotool xprop timeout wine wineserver
before_cleanup() { wineserver -k 2>/dev/null || true; }

# ---- X server and window manager -------------------------------------------------------------
mkdir -m 0700 "$work/xdg" "$work/home"
export XDG_RUNTIME_DIR=$work/xdg HOME=$work/home
unset WAYLAND_DISPLAY
mkfifo "$work/display.fifo" "$work/wm.fifo"
Xvfb -screen 0 1280x800x24 -nolisten tcp -noreset -displayfd 3 3>"$work/display.fifo" \
  2>"$work/xvfb.log" &
pids+=($!)
display=$(timeout 15 head -n1 "$work/display.fifo") || fail "Xvfb did not start"
export DISPLAY=:$display
openbox --sm-disable --startup "sh -c 'echo up > $work/wm.fifo'" 2>"$work/openbox.log" &
pids+=($!)
timeout 15 head -n1 "$work/wm.fifo" >/dev/null || fail "openbox did not start"

# ---- a fresh Wine prefix, its user named with an umlaut ----------------------------------------
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export USER=Jürgen LOGNAME=Jürgen
wine wineboot -i >"$work/wineboot.log" 2>&1 || fail "cannot make the Wine prefix"
profile=$WINEPREFIX/drive_c/users/$USER
[[ -d $profile ]] || fail "no profile folder $profile"
workfolder=$profile/AppData/Local/Glidra

# ---- the receiver, holding the activation ------------------------------------------------------
: >"$work/received.bin"
(cd "$work" && exec wine "$receiver" received.bin events.txt >"$work/receiver.log" 2>&1) &
pids+=($!)
receiver_window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Glidra receiver$' |
  head -n1) || fail "the receiver's window did not appear"
timeout 15 xdotool windowactivate --sync "$receiver_window" >/dev/null 2>&1 || true
focused() { [[ $(xdotool getwindowfocus) == "$receiver_window" ]]; }
wait_for 10 "the receiver to hold the focus" focused

# ---- the keyboard, started in its program folder as a Start-menu entry starts it ---------------
mkdir "$work/Programme"
cp "$glidra" "$work/Programme/glidra.exe"
printf '%s\r\n' HALLO HALO HAUS HAND HUND LAND >"$work/Programme/words.txt"
printf '#tokens\t1\nhallo\t1\n' >"$work/Programme/wordfreq.txt"
(cd "$work/Programme" && exec wine glidra.exe >"$work/glidra.log" 2>&1) &
glidra_pid=$!
pids+=("$glidra_pid")
keyboard_window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Glidra Prototype' |
  head -n1) || fail "the keyboard window did not appear"
cmp -s "$work/Programme/words.txt" "$workfolder/words.txt" ||
  fail "words.txt was not copied to $workfolder"
cmp -s "$work/Programme/wordfreq.txt" "$workfolder/wordfreq.txt" ||
  fail "wordfreq.txt was not copied to $workfolder"
# No dictionary was shipped here: the first start compiles one.
wait_for 60 "the first start's worddict.dat" test -s "$workfolder/worddict.dat"
[[ ! -e $work/Programme/worddict.dat ]] || fail "the program's folder was used as working folder"
read -r width height < <(xdotool getwindowgeometry --shell "$keyboard_window" |
  awk -F= '/WIDTH/ { w = $2 } /HEIGHT/ { h = $2 } END { print w, h }')
[[ "$width x $height" == "905 x 373" ]] || fail "the client area is $width x $height"
focused || fail "the keyboard took the focus when it appeared"

key_x() { echo $(((2 * $1 + 1) * 905 / 26)); }
key_y() { echo $(((2 * $1 + 1) * 369 / 14)); }
move_to_key() { xdotool mousemove --window "$keyboard_window" "$(key_x "$1")" "$(key_y "$2")"; }
tap() { # column row
  move_to_key "$1" "$2"
  xdotool click 1
}

# ---- compile the dictionary from the context menu ----------------------------------------------
rm "$workfolder/worddict.dat"
xdotool mousemove --window "$keyboard_window" 450 300 click 3
menu_open() { (($(xdotool search --onlyvisible --pid "$glidra_pid" 2>/dev/null | wc -l) >= 2)); }
wait_for 15 "the context menu" menu_open
xdotool mousemove --window "$keyboard_window" 480 312 click 1
wait_for 60 "worddict.dat in $workfolder" test -s "$workfolder/worddict.dat"
menu_closed() { ! menu_open; }
wait_for 15 "the context menu to close" menu_closed
focused || fail "the compile took the focus from the receiver"

# ---- taps, one stroke, an emoji ----------------------------------------------------------------
: >"$work/expected.bin"
expect() { # appends to the expected text and waits until exactly that has arrived
  printf "$1" >>"$work/expected.bin"
  wait_for 20 "$(printf %q "$1")" cmp -s "$work/expected.bin" "$work/received.bin"
}
tap 1 1 && expect 'q'                 # Q
tap 0 3 && tap 2 1 && expect 'W'      # Shift, W
tap 0 2 && tap 11 1 && expect 'Ü'     # Caps Lock, Ü
tap 0 2 && tap 12 6 && expect '€'     # Caps Lock off, €
tap 11 1 && expect 'ü'                # ü
tap 12 0 && expect '\b'               # Backspace
tap 12 1 && expect '\r'               # Enter
quick_taps() { # column row count
  move_to_key "$1" "$2"
  local i
  for ((i = 0; i < $3; i++)); do
    xdotool mousedown 1
    xdotool mouseup 1
  done
}
quick_taps 1 1 5 && expect 'qqqqq'
quick_taps 12 0 5 && expect '\b\b\b\b\b'

# A slow stroke H -> A -> L -> O, 10 pixels and 20 ms per move; it ends below the window,
# where only the mouse capture still delivers the release.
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
if [[ -n ${GLIDRA_E2E_SCREENSHOT:-} ]]; then
  # Stop before the release to catch the stroke on the screen.
  xdotool "${stroke[@]:0:${#stroke[@]}-4}"
  sleep 0.5
  xwd -root -silent >"$GLIDRA_E2E_SCREENSHOT"
  xdotool sleep 0.02 mouseup 1
else
  xdotool "${stroke[@]}"
fi
expect 'halo'

(cd "$work" && wine "$sender" 😀 >"$work/sender.log" 2>&1) || fail "the key sender failed"
expect '😀'

# ---- activation, focus, stacking ---------------------------------------------------------------
focused || fail "the receiver lost the X focus"
if grep -q -e 'activate 0' -e 'focus lost' "$work/events.txt"; then
  fail "the receiver was deactivated: $(tr '\n' ' ' <"$work/events.txt")"
fi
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
above() {
  local k r
  k=$(stacking_index "$keyboard_window")
  r=$(stacking_index "$receiver_window")
  [[ -n $k && -n $r ]] && ((k > r))
}
wait_for 10 "the keyboard to be stacked above the receiver" above
focused || fail "the receiver lost the focus after being raised"

# ---- idle CPU and memory -----------------------------------------------------------------------
expect_idle "$glidra_pid" glidra.exe
rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$glidra_pid/status")
echo "glidra.exe VmRSS: $rss_kib KiB"
((rss_kib <= 120 * 1024)) || fail "glidra.exe's resident memory is $rss_kib KiB"

# ---- clean quit: WM_CLOSE ----------------------------------------------------------------------
wine taskkill /im glidra.exe >/dev/null 2>&1 || fail "taskkill failed"
status=0
timeout 20 tail --pid="$glidra_pid" -f /dev/null || fail "glidra.exe did not quit"
wait "$glidra_pid" || status=$?
((status == 0)) || fail "glidra.exe exited with status $status"
echo "PASS"
