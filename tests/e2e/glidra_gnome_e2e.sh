#!/usr/bin/env bash
# End-to-end run under GNOME's compositor: a fresh headless mutter with Xwayland, a German
# keymap from a stand-in locale service, the desktop portal with its GNOME backend, all on a
# private session bus, a stand-in keyboard through mutter's own remote desktop, and a GTK 3 text
# field (native Wayland) as the receiver. glidra starts on
# its own choice (the portal backend: the X11 window, keys through the RemoteDesktop portal);
# consent is given in the portal's dialog through the accessibility bus. Taps (through XTest on
# the X11 window: Shift, Caps Lock, ä ö ü ß Ä €, Backspace, Enter) and a slow stroke arrive
# exactly in the field, which keeps the focus throughout. A second start whose consent is
# refused says so and keeps running. Prints start-up time, release-to-text latency, idle CPU.
#
# usage: glidra_gnome_e2e.sh GLIDRA   (exit 77: a needed tool is missing)
set -euo pipefail

glidra=$(realpath "$1")
helpers=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/gnome_helpers.py

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_start glidra_gnome_e2e mutter dbus-daemon gdbus xdotool xprop setsid timeout \
  /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-gnome
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); gi.require_version("Gtk", "3.0")' \
  2>/dev/null || { echo "SKIP: python3-gi with Atspi and Gtk 3 is not installed"; exit 77; }
wait_interval=0.02
export LC_ALL=C.UTF-8
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# ---- the session: bus, locale, mutter, portals ---------------------------------------------------
mkdir -m 0700 "$work/rt" "$work/home" "$work/run"
export XDG_RUNTIME_DIR=$work/rt HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
export XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland GSETTINGS_BACKEND=keyfile
# No key repeat: on a busy machine a key's release can take longer than the repeat delay to come
# through the portal, and the field would repeat the key.
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
printf '[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n' \
  >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
unset DISPLAY WAYLAND_DISPLAY GLIDRA_BACKEND
# The bus in a process group of its own: the services it starts go with it at the end.
setsid dbus-daemon --session --nofork --address="unix:path=$work/bus" \
  --print-address=1 >"$work/bus.address" 2>"$work/bus.log" &
bus_pid=$!
before_cleanup() {
  kill -TERM -- "-$bus_pid" 2>/dev/null || true
  wait "$bus_pid" 2>/dev/null || true
}
wait_for 10 "the session bus" test -s "$work/bus.address"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
has_owner() {
  [[ $(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null) == "(true,)" ]]
}

/usr/bin/python3 "$helpers" locale1 de >"$work/locale1.log" 2>&1 &
pids+=($!)
wait_for 15 "the locale service" has_owner org.freedesktop.locale1

start_ms=$(now_ms)
DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS mutter --headless --wayland \
  --virtual-monitor 1280x800 >"$work/mutter.log" 2>&1 &
mutter_pid=$!
pids+=("$mutter_pid")
wait_for 20 "mutter's socket" test -S "$XDG_RUNTIME_DIR/wayland-0"
wait_for 20 "mutter's remote desktop" has_owner org.gnome.Mutter.RemoteDesktop
export WAYLAND_DISPLAY=wayland-0
xwayland() { pgrep -P "$mutter_pid" -x Xwayland >/dev/null; }
wait_for 20 "Xwayland" xwayland
xwayland_args=$(tr '\0' ' ' <"/proc/$(pgrep -P "$mutter_pid" -x Xwayland)/cmdline")
display=$(grep -o ' :[0-9]*' <<<"$xwayland_args" | head -n1 | tr -d ' ')
xauthority=$(grep -o -- '-auth [^ ]*' <<<"$xwayland_args" | cut -d' ' -f2)

/usr/libexec/xdg-desktop-portal-gnome >"$work/portal-gnome.log" 2>&1 &
pids+=($!)
wait_for 20 "the portal's GNOME backend" has_owner org.freedesktop.impl.portal.desktop.gnome
/usr/libexec/xdg-desktop-portal >"$work/portal.log" 2>&1 &
pids+=($!)
wait_for 20 "the desktop portal" has_owner org.freedesktop.portal.Desktop

# A stand-in physical keyboard: without one the seat has no keyboard, and no window the focus.
/usr/bin/python3 "$helpers" keyboard >"$work/keyboard.out" 2>"$work/keyboard.log" &
pids+=($!)
wait_for 20 "the stand-in keyboard" grep -qx ready "$work/keyboard.out"

# ---- the GTK receiver ------------------------------------------------------------------------
file=$work/received.txt
GDK_BACKEND=wayland NO_AT_BRIDGE=1 /usr/bin/python3 "$helpers" receiver "$file" \
  >"$work/receiver.log" 2>&1 &
pids+=($!)
wait_for 20 "the receiver to be focused" grep -qs ^in "$file.focus"

# ---- glidra, and consent in the portal's dialog --------------------------------------------------
export DISPLAY=$display XAUTHORITY=$xauthority
printf '%s\n' HALLO HALO HAUS HAND Hund LAND >"$work/run/words.txt"
start_glidra() { # LOG: glidra started, its window found
  (cd "$work/run" && exec "$glidra" 2>"$1") &
  glidra_pid=$!
  pids+=("$glidra_pid")
  keyboard_window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$glidra_pid" \
    --name '^Glidra Prototype' | head -n1) || fail "no keyboard window"
}
answer() { # share|cancel: the dialog answered by the helper
  /usr/bin/python3 "$helpers" consent "$1" >"$work/consent.log" 2>&1 || fail "no consent given"
}
on_top() { xprop -id "$keyboard_window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
launched=$(now_ms)
start_glidra "$work/glidra.log"
shown=$(now_ms)
# Below the dialog while it asks, on top again once it is answered.
on_top && fail "the keyboard is on top of the consent dialog"
answer share
wait_for 20 "the portal's session" grep -q "Permission given" "$work/glidra.log"
wait_for 20 "the keyboard back on top" on_top
# The dialog had the focus while it was up; from now on the receiver keeps it.
wait_for 20 "the receiver to get the focus back" eval '[[ $(tail -n1 "$file.focus") == in* ]]'
: >"$file.focus"
echo "start-up: mutter launch to the receiver focused $((launched - start_ms)) ms; glidra" \
  "launch to its window $((shown - launched)) ms, to the consent given" \
  "$(($(now_ms) - launched)) ms (the consent itself automated)"

# The keyboard window: 905 x 373, the key area 905 x 369 at its top.
key_x() { echo $(((2 * $1 + 1) * 905 / 26)); }
key_y() { echo $(((2 * $1 + 1) * 369 / 14)); }
tap() { xdotool mousemove --window "$keyboard_window" "$(key_x "$1")" "$(key_y "$2")" click 1; }
holds() { [[ -f $1 ]] && cmp -s "$1" <(printf %s "$2"); }
expect() { wait_for "${3:-15}" "$(printf %q "$2") in ${1##*/}" holds "$1" "$2"; }

# The dictionary, compiled from the context menu (an X11 popup of its own).
xdotool mousemove --window "$keyboard_window" 450 300 click 3
menu_window() { xdotool search --onlyvisible --pid "$glidra_pid" 2>/dev/null | grep -vx "$keyboard_window" | head -n1; }
wait_for 20 "the context menu" eval '[[ -n $(menu_window) ]]'
eval "$(xdotool getwindowgeometry --shell "$(menu_window)")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 4)) click 1
wait_for 30 "worddict.dat" test -s "$work/run/worddict.dat"

tap 1 1 && expect "$file" q                          # q
tap 0 3 && tap 2 1 && expect "$file" qW              # Shift, W
tap 0 2 && tap 11 2 && expect "$file" qWÄ            # Caps Lock, Ä
tap 0 2 && tap 12 6 && expect "$file" qWÄ€           # Caps Lock off, € (AltGr on this layout)
tap 11 2 && tap 10 2 && tap 11 1 && tap 11 0         # ä ö ü ß
expect "$file" qWÄ€äöüß
tap 12 0 && expect "$file" qWÄ€äöü                   # Backspace
tap 12 1 && expect "$file" qWÄ€äöü$'\n'              # Enter
# A slow stroke H -> A -> L -> O, 10 pixels and 20 ms per move.
stroke=(mousemove --window "$keyboard_window" "$(key_x 6)" "$(key_y 2)" mousedown 1)
path() { # from to: the moves between two keys' centres
  local x0=$(key_x "$1") y0=$(key_y "$2") x1=$(key_x "$3") y1=$(key_y "$4") s
  local dx=$((x1 - x0)) dy=$((y1 - y0))
  local steps=$(((${dx#-} + ${dy#-}) / 10 + 1))
  for ((s = 1; s <= steps; s++)); do
    stroke+=(sleep 0.02 mousemove --window "$keyboard_window" $((x0 + dx * s / steps))
      $((y0 + dy * s / steps)))
  done
}
path 6 2 1 2 && path 1 2 9 2 && path 9 2 9 1
xdotool "${stroke[@]}"
xdotool sleep 0.02 mouseup 1
released=$(now_ms)
until holds "$file" qWÄ€äöü$'\nhalo'; do
  (($(now_ms) - released < 15000)) || fail "timed out waiting for the stroke's word"
  sleep 0.002
done
echo "release to last key: $(($(now_ms) - released)) ms"
[[ ! -s $file.focus ]] || fail "the receiver's focus changed: $(cat "$file.focus")"

# ---- idle CPU ------------------------------------------------------------------------------------
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$glidra_pid/stat"; }
before=$(cpu_ticks)
sleep 1 # the measuring interval, not a wait for readiness
after=$(cpu_ticks)
echo "glidra idle: $((after - before)) clock ticks of CPU in 1 s (tick = 1/$(getconf CLK_TCK) s);" \
  "VmRSS: $(awk '/^VmRSS:/ { print $2 }' "/proc/$glidra_pid/status") KiB"
((after - before <= 1)) || fail "glidra used $((after - before)) ticks of CPU while idle"

# ---- a refused consent: said, and the keyboard keeps running -------------------------------------
kill -TERM "$glidra_pid"
wait "$glidra_pid" || fail "glidra exited with status $?"
start_glidra "$work/glidra-refused.log"
answer cancel
wait_for 20 "the refusal's message" grep -q "Permission to type was refused" \
  "$work/glidra-refused.log"
tap 1 1 # through XTest to X programs only: the Wayland field gets nothing
kill -0 "$glidra_pid" || fail "glidra ended after the refusal"
kill -TERM "$glidra_pid"
wait "$glidra_pid" || fail "glidra exited with status $? after the refusal"
holds "$file" qWÄ€äöü$'\nhalo' || fail "the refused keyboard typed into the Wayland field"
echo "PASS"
