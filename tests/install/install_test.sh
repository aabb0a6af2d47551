#!/usr/bin/env bash
# The installed tree: installs the build into a temporary DESTDIR under the prefix /usr, checks
# its files, validates the desktop entry, runs the installed glidra-dict from the PATH, and
# starts the installed keyboard from its desktop entry (gtk-launch) under Xvfb and openbox with
# a fresh XDG_DATA_HOME: the first start must set up words.txt and worddict.dat there, a stroke
# must type a word into a focused X client, and a second start must leave both files alone.
#
# usage: install_test.sh BUILD_DIR RECEIVER   (exit 77: a needed tool is missing)
set -euo pipefail

build=$(realpath "$1")
receiver=$(realpath "$2")

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
e2e_start glidra_install Xvfb openbox xdotool desktop-file-validate gtk-launch timeout cmp

# ---- install and check the files ---------------------------------------------------------------
dest=$work/dest
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  fail "cmake --install failed"
prefix=$dest/usr
for program in glidra glidra-dict; do
  [[ -x $prefix/bin/$program ]] || fail "bin/$program is not installed"
done
entry=$prefix/share/applications/glidra.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/glidra.svg
[[ -f $entry ]] || fail "the desktop entry is not installed"
grep -q '<svg' "$icon" || fail "the icon is not an SVG"
grep -qx 'Icon=glidra' "$entry" || fail "the desktop entry does not name the installed icon"
grep -qx 'Exec=glidra' "$entry" || fail "the desktop entry does not start the installed program"
desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || fail "desktop-file-validate"
[[ ! -s $work/validate.log ]] || fail "desktop-file-validate has hints"
# KDE Plasma's choice of virtual keyboard: the input method entry, hidden from menus.
im_entry=$prefix/share/applications/glidra-im.desktop
grep -qx 'X-KDE-Wayland-VirtualKeyboard=true' "$im_entry" || fail "no input method entry"
desktop-file-validate "$im_entry" >"$work/validate.log" 2>&1 || fail "desktop-file-validate (input method)"
[[ ! -s $work/validate.log ]] || fail "desktop-file-validate has hints (input method)"
if [[ -f /usr/share/dict/ngerman ]]; then
  cmp -s /usr/share/dict/ngerman "$prefix/share/glidra/words.txt" ||
    fail "share/glidra/words.txt is not the German word list"
  # Counted at build time when the German texts are there (dasher-data is in the test set).
  if [[ -f /usr/share/dasher/training_german_DE.txt ]]; then
    grep -q $'^#tokens\t[1-9]' "$prefix/share/glidra/wordfreq.txt" ||
      fail "share/glidra/wordfreq.txt holds no counted words"
    grep -q $'^[^#].*\t.*\t[0-9]' "$prefix/share/glidra/wordpairs.txt" ||
      fail "share/glidra/wordpairs.txt holds no word pairs"
  fi
fi

# ---- glidra-dict from the PATH -----------------------------------------------------------------
export PATH=$prefix/bin:$PATH
mkdir "$work/dict"
printf '%s\n' HALLO HAUS HUND >"$work/dict/words.txt"
(cd "$work/dict" && glidra-dict compile) >"$work/dict.log" 2>&1 || fail "glidra-dict compile"
[[ $(cd "$work/dict" && glidra-dict find HAUS) == HAUS ]] || fail "glidra-dict find"

# ---- first start from the desktop entry --------------------------------------------------------
mkdir -m 0700 "$work/xdg" "$work/home"
export XDG_RUNTIME_DIR=$work/xdg HOME=$work/home XDG_DATA_HOME=$work/home/data
export XDG_DATA_DIRS=$prefix/share:/usr/share
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
data=$XDG_DATA_HOME/glidra
mkfifo "$work/display.fifo" "$work/wm.fifo"
Xvfb -screen 0 1280x800x24 -nolisten tcp -noreset -displayfd 3 3>"$work/display.fifo" \
  2>"$work/xvfb.log" &
pids+=($!)
display=$(timeout 15 head -n1 "$work/display.fifo") || fail "Xvfb did not start"
export DISPLAY=:$display
openbox --sm-disable --startup "sh -c 'echo up > $work/wm.fifo'" 2>"$work/openbox.log" &
pids+=($!)
timeout 15 head -n1 "$work/wm.fifo" >/dev/null || fail "openbox did not start"

"$receiver" "$work/received.bin" >"$work/receiver.out" 2>"$work/receiver.log" &
pids+=($!)
wait_for 15 "the receiver's window" test -s "$work/receiver.out"
receiver_window=$(head -n1 "$work/receiver.out")
timeout 15 xdotool windowactivate --sync "$receiver_window" >/dev/null 2>&1 ||
  timeout 15 xdotool windowfocus --sync "$receiver_window" || fail "cannot focus the receiver"

# start_keyboard: launches the desktop entry from the home folder; sets keyboard_window and
# keyboard_pid.
start_keyboard() {
  (cd "$HOME" && timeout 15 gtk-launch glidra >>"$work/launch.log" 2>&1) ||
    fail "gtk-launch glidra failed"
  # Polled: xdotool gives up when a window it looks at closes, as the busy window does.
  keyboard_shown() {
    keyboard_window=$(xdotool search --onlyvisible --name '^Glidra Prototype - ' 2>/dev/null |
      head -n1)
    [[ -n $keyboard_window ]]
  }
  wait_for 60 "the keyboard window" keyboard_shown
  keyboard_pid=$(xdotool getwindowpid "$keyboard_window") || fail "the keyboard's process"
  pids+=("$keyboard_pid")
}
stop_keyboard() {
  kill -TERM "$keyboard_pid"
  gone() { ! kill -0 "$keyboard_pid" 2>/dev/null; }
  wait_for 15 "the keyboard to quit" gone
}

start_keyboard
[[ -f $data/worddict.dat && -s $data/worddict.dat ]] || fail "no worddict.dat in $data"
cmp -s "$prefix/share/glidra/words.txt" "$data/words.txt" ||
  cmp -s /usr/share/dict/ngerman "$data/words.txt" || fail "$data/words.txt is not the word list"
[[ ! -e $HOME/words.txt && ! -e $HOME/worddict.dat ]] || fail "the first start wrote into the home folder"
for name in wordfreq.txt wordpairs.txt; do
  if [[ -f $prefix/share/glidra/$name ]]; then
    cmp -s "$prefix/share/glidra/$name" "$data/$name" || fail "the first start did not copy $name"
  fi
done

# A stroke H -> A -> L -> O, 10 pixels and 20 ms per move, types a word from that dictionary.
key_x() { echo $(((2 * $1 + 1) * 905 / 26)); }
key_y() { echo $(((2 * $1 + 1) * 369 / 14)); }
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
printf 'hallo' >"$work/expected.bin"
wait_for 15 "the stroke to type \"hallo\"" cmp -s "$work/expected.bin" "$work/received.bin"
stop_keyboard

# ---- a second start keeps the data folder as it is ---------------------------------------------
printf 'HALLO\n' >>"$data/words.txt"
before=$(stat -c '%Y.%s' "$data/words.txt" "$data/worddict.dat")
start_keyboard
[[ $(stat -c '%Y.%s' "$data/words.txt" "$data/worddict.dat") == "$before" ]] ||
  fail "the second start changed the data folder"
stop_keyboard
echo "PASS"
