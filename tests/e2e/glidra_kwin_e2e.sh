#!/usr/bin/env bash
# End-to-end run under KWin: a fresh headless kwin_wayland (a copy of the binary, which the
# packaged file's capability keeps from running in a container) on a private session bus starts
# glidra as its input method; a Qt text field (native Wayland, text-input v2) is the receiver.
# A touch tap on the field shows glidra's input panel; then the dictionary is compiled from the
# panel's own menu, and taps (pointer and touch: Shift, Caps Lock, Ä, €, ä, Backspace, Enter)
# and a slow stroke arrive exactly as text in the field, which keeps the input method; the panel
# grows by the candidate strip of whole-stroke matching, and a stroke types the list's word. Prints
# start-up time, release-to-text latency and idle CPU.
#
# usage: glidra_kwin_e2e.sh GLIDRA RECEIVER FAKE_INPUT [SCREENSHOT.png]   (exit 77: tool missing)
set -euo pipefail

glidra=$(realpath "$1")
receiver=$(realpath "$2")
fake_input=$(realpath "$3")
screenshot=${4:-}

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_start glidra_kwin_e2e kwin_wayland dbus-run-session dbus-send setsid timeout
wait_interval=0.02
export LC_ALL=C.UTF-8
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# ---- KWin, with glidra as its input method -----------------------------------------------------
# The copy runs without the packaged file's capability; everything KWin writes stays in $work.
chmod 0700 "$work"
install -m 0755 "$(command -v kwin_wayland)" "$work/kwin_wayland"
mkdir -p "$work/config" "$work/cache" "$work/share/applications" "$work/run"
# KWin offers fake input only to a program a desktop entry names.
cat >"$work/share/applications/glidra-fake-input.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=glidra test input
Exec=$fake_input
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
ENTRY
printf '%s\n' HALLO HALO HAUS HAND Hund LAND >"$work/run/words.txt"
session_env=(env -i HOME="$work" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work"
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/share"
  LC_ALL=C.UTF-8)
start_ms=$(now_ms)
# In a process group of its own (KWin, its bus and glidra), stopped as a whole at the end.
(cd "$work/run" && exec setsid "${session_env[@]}" KWIN_IM_SHOW_ALWAYS=1 \
  KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
  LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
  dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" > "$0/bus.address";
    exec "$0/kwin_wayland" --virtual --width 1280 --height 800 --socket wl --inputmethod "$1"' \
  "$work" "$glidra") >"$work/kwin.log" 2>&1 &
session=$!
before_cleanup() {
  kill -TERM -- "-$session" 2>/dev/null || true
  wait "$session" 2>/dev/null || true
}
wait_for 20 "KWin's socket" test -S "$work/wl"
wait_for 20 "the session bus" test -s "$work/bus.address"
export DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus.address")
glidra_pid() { pgrep -g "$session" -f "^$glidra" | head -n1; }
wait_for 20 "glidra to start as the input method" eval "glidra_pid >/dev/null"

export XDG_RUNTIME_DIR=$work WAYLAND_DISPLAY=wl QT_QPA_PLATFORM=wayland HOME=$work
unset DISPLAY QT_IM_MODULE
"$receiver" "$work/received.txt" >"$work/receiver.out" 2>"$work/receiver.log" &
pids+=($!)
wait_for 20 "the receiver to be focused" grep -q focused "$work/receiver.out"

# start_tool / tell: a line-command tool on FIFOs, as in the sway test.
start_tool() {
  local name=$1 line
  shift
  mkfifo "$work/$name.in" "$work/$name.out"
  "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.log" &
  pids+=($!)
  eval "exec {${name}_IN}>\"$work/$name.in\" {${name}_OUT}<\"$work/$name.out\""
  local out_fd=${name}_OUT
  read -r -t 15 line <&"${!out_fd}" && [[ $line == ok || $line == ready ]] || fail "$name did not start"
}
tell() {
  local in_fd=${1}_IN out_fd=${1}_OUT line
  echo "$2" >&"${!in_fd}"
  read -r -t 30 line <&"${!out_fd}" && [[ $line == ok ]] || fail "$1 failed on: $2"
}
holds() { [[ -f $1 ]] && cmp -s "$1" <(printf %s "$2"); }
expect() { wait_for "${3:-15}" "$(printf %q "$2") in ${1##*/}" holds "$1" "$2"; }
keyboard_property() { # NAME: KWin's virtual keyboard property, "true" or "false"
  dbus-send --session --print-reply=literal --dest=org.kde.KWin /VirtualKeyboard \
    org.freedesktop.DBus.Properties.Get string:org.kde.kwin.VirtualKeyboard "string:$1" |
    awk '{ print $NF }'
}
panel_visible() { [[ $(keyboard_property visible) == true ]]; }

start_tool input "$fake_input"
# A click into the field makes it ask for the panel: the receiver's window is centred.
click_ms=$(now_ms)
tell input "move 640 400" && tell input "press left" && tell input "release left"
wait_for 20 "the input panel" panel_visible
echo "start-up: KWin launch to the panel shown $(($(now_ms) - start_ms)) ms (with the receiver's" \
  "start); the click into the field to the panel shown $(($(now_ms) - click_ms)) ms"

# The panel: 905 x 373, centred at the bottom of the 1280 x 800 output; the key area 905 x 369.
kx=188 ky=427
key_x() { echo $((kx + (2 * $1 + 1) * 905 / 26)); }
key_y() { echo $((ky + (2 * $1 + 1) * 369 / 14)); }
tap() { # column row
  tell input "move $(key_x "$1") $(key_y "$2")"
  tell input "press left" && tell input "release left"
}
touch_tap() { # column row
  tell input "down $(key_x "$1") $(key_y "$2")" && tell input "up"
}
menu_item() { # INDEX: right click near the panel's top, then the item of the menu drawn there
  tell input "move $((kx + 450)) $((ky + 10))"
  tell input "press right" && tell input "release right"
  tell input "move $((kx + 450 + 40)) $((ky + 10 + 15 + 30 * $1))"
  tell input "press left" && tell input "release left"
}
stroke() { # "COLUMN ROW"...: pressed on the first key, 10 pixels and 20 ms per move, held
  local i s x0 y0 x1 y1
  read -r x0 y0 <<<"$1"
  tell input "move $(key_x "$x0") $(key_y "$y0")" && tell input "press left"
  for ((i = 2; i <= $#; i++)); do
    local prev=$((i - 1))
    read -r x0 y0 <<<"${!prev}"
    read -r x1 y1 <<<"${!i}"
    x0=$(key_x "$x0") y0=$(key_y "$y0") x1=$(key_x "$x1") y1=$(key_y "$y1")
    local dx=$((x1 - x0)) dy=$((y1 - y0))
    local steps=$(((${dx#-} + ${dy#-}) / 10 + 1))
    for ((s = 1; s <= steps; s++)); do
      tell input "wait 20" && tell input "move $((x0 + dx * s / steps)) $((y0 + dy * s / steps))"
    done
  done
}
field_active() { [[ $(keyboard_property active) == true ]]; }

# ---- the dictionary from the panel's menu --------------------------------------------------------
menu_item 0
wait_for 30 "worddict.dat" test -s "$work/run/worddict.dat"

# ---- taps and a stroke -------------------------------------------------------------------------
file=$work/received.txt
tap 1 1 && expect "$file" q                            # q
tap 0 3 && tap 2 1 && expect "$file" qW                # Shift, W
tap 0 2 && touch_tap 11 2 && expect "$file" qWÄ        # Caps Lock, Ä (by touch)
tap 0 2 && tap 12 6 && expect "$file" qWÄ€             # Caps Lock off, €
tap 11 2 && expect "$file" qWÄ€ä                       # ä
tap 12 0 && expect "$file" qWÄ€                        # Backspace
tap 12 1 && expect "$file" qWÄ€$'\n'                   # Enter
tap 12 0 && expect "$file" qWÄ€                        # Backspace over the line break
tap 12 1 && expect "$file" qWÄ€$'\n'
stroke "6 2" "1 2" "9 2" "9 1"                          # H -> A -> L -> O
tell input "wait 20" && tell input "release left"
released=$(now_ms)
until holds "$file" qWÄ€$'\nhalo'; do
  (($(now_ms) - released < 15000)) || fail "timed out waiting for the stroke's word"
  sleep 0.002
done
echo "release to last key: $(($(now_ms) - released)) ms"
field_active || fail "the field lost the input method"

# ---- whole-stroke matching: the candidate strip on the panel -----------------------------------
menu_item 1
wait_for 20 "settings.txt" grep -qs decoder=shape "$work/run/settings.txt"
# The panel grew by the 40-pixel strip at its top: the keys stay at the bottom of the screen.
stroke "6 2" "7 1" "8 3" "3 2" # H -> U -> N -> D
if [[ -n $screenshot ]]; then # the stroke drawn, before its release
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/kwin_screenshot.py" "$screenshot" \
    2>"$work/screenshot.log" || fail "no screenshot"
fi
tell input "wait 20" && tell input "release left"
expect "$file" qWÄ€$'\nhalo Hund'
field_active || fail "the field lost the input method"

# ---- idle CPU ------------------------------------------------------------------------------------
pid=$(glidra_pid)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(cpu_ticks)
sleep 1 # the measuring interval, not a wait for readiness
after=$(cpu_ticks)
echo "glidra idle: $((after - before)) clock ticks of CPU in 1 s (tick = 1/$(getconf CLK_TCK) s);" \
  "VmRSS: $(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status") KiB"
((after - before <= 1)) || fail "glidra used $((after - before)) ticks of CPU while idle"
echo "PASS"
