#!/usr/bin/env bash
# End-to-end run of the Windows installer and keyboard under Wine: a private Xvfb with openbox,
# a fresh Wine prefix whose user is "Jürgen", and a Win32 receiver that holds the activation and
# logs what it gets and every change of the foreground window.
# 1. The installer, run silently, puts the build's files into Program Files, a Start-menu
#    shortcut to glidra.exe working in its folder, and the uninstall entry.
# 2. The keyboard, started from that shortcut, sets up the user's working folder without a
#    dictionary of its own and types with the installed one. The mouse is driven through XTest
#    (xdotool): taps, quick taps and a slow stroke; the user's own word list is compiled from the
#    context menu (clicked by position: Wine's menus paint black in Xvfb) and used; a word list
#    that cannot be compiled shows on the keyboard's message line, while a Return typed on the
#    physical keyboard still reaches the receiver; an emoji goes through the key output.
#    Then: the receiver never lost the foreground, the keyboard stays above it, idle CPU and
#    resident memory, a clean quit on WM_CLOSE.
# 3. Uninstalled with the keyboard closed; installed anew, and again over the running keyboard
#    (which the installer closes); uninstalled with the keyboard running (which the uninstaller
#    closes): nothing is left of either uninstall but the user's working folder.
#
# usage: glidra_e2e_win32.sh BUILD_DIR RECEIVER_EXE SENDER_EXE SHORTCUT_EXE
#   (exit 77: a tool is missing, or cpack has not made the installer in BUILD_DIR)
# With GLIDRA_E2E_SCREENSHOT=FILE.xwd set, the screen is saved there after the stroke.
set -euo pipefail

build=$(realpath "$1")
receiver=$(realpath "$2")
sender=$(realpath "$3")
shortcut_tool=$(realpath "$4")
here=$(dirname "${BASH_SOURCE[0]}")

source "$here/harness.sh"
e2e_start glidra_e2e_win32 Xvfb openbox xdotool xprop xwd python3 timeout wine wineserver
before_cleanup() { wineserver -k 2>/dev/null || true; }
shopt -s nullglob
installers=("$build"/Glidra-*-win64.exe)
if ((${#installers[@]} != 1)); then
  echo "SKIP: no single installer in $build: run cpack -G NSIS there first"
  exit 77
fi
installer=${installers[0]}
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }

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
drive=$WINEPREFIX/drive_c
profile=$drive/users/$USER
[[ -d $profile ]] || fail "no profile folder $profile"
workfolder=$profile/AppData/Local/Glidra
program='C:\Program Files\Glidra'
programfolder=$drive/Program\ Files/Glidra
link='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Glidra.lnk'
linkfile="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Glidra.lnk"
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Glidra'
# What the prefix holds before the install; the temporary folders and Wine's own caches aside.
prefix_files() {
  (cd "$drive" && find . | grep -v -e '/Temp/' -e '^./windows/' -e '/AppData/Local/Glidra' |
    LC_ALL=C sort)
}
prefix_files >"$work/files-before.txt"

# ---- 1. the silent install ---------------------------------------------------------------------
install_silently() {
  local start status=0
  start=$(now)
  wine "$installer" /S >"$work/installer.log" 2>&1 || status=$?
  ((status == 0)) || fail "the silent install ended with status $status"
  echo "silent install: $(since "$start")"
}
install_silently
declare -A built=(
  [glidra.exe]=$build/win32/glidra.exe
  [glidra-dict.exe]=$build/tools/glidra-dict.exe
  [LICENSE.txt]=$build/package/LICENSE.txt
  [words.txt]=$build/package/words.txt
  [worddict.dat]=$build/package/worddict.dat
  [wordfreq.txt]=$build/package/wordfreq.txt
  [wordpairs.txt]=$build/package/wordpairs.txt
  [words-copyright.txt]=$build/package/words-copyright.txt
  [words-GPL-2.txt]=$build/package/words-GPL-2.txt
)
check_installed() { # the program folder holds the build's files and the uninstaller
  local installed expected name
  installed=$(cd "$programfolder" && ls | LC_ALL=C sort | tr '\n' ' ')
  expected=$(printf '%s\n' "${!built[@]}" Uninstall.exe | LC_ALL=C sort | tr '\n' ' ')
  [[ $installed == "$expected" ]] || fail "$program holds $installed, not $expected"
  for name in "${!built[@]}"; do
    cmp -s "$programfolder/$name" "${built[$name]}" ||
      fail "the installed $name differs from the build's"
  done
}
check_installed
echo "installed size: $(du -sk "$programfolder" | cut -f1) KiB;" \
  "installer: $(($(stat -c %s "$installer") / 1024)) KiB"

[[ -f $linkfile ]] || fail "no Start-menu shortcut $link"
shortcut=$(wine "$shortcut_tool" "$link" 2>"$work/shortcut.log" | tr -d '\r') ||
  fail "cannot read the shortcut"
# Target and working folder; no arguments (the empty last line goes with the $(...)).
[[ $shortcut == "$program\\glidra.exe"$'\n'"$program" ]] ||
  fail "the shortcut's target, folder and arguments are: $shortcut"

# The uninstall entry's values, as "name=value" lines.
entry_values() {
  wine reg query "$entry" 2>/dev/null | tr -d '\r' |
    awk '$2 ~ /^REG_/ { name = $1; sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); print name "=" $0 }'
}
values=$(entry_values)
version=$(basename "$installer" -win64.exe)
version=${version#Glidra-}
for value in DisplayName=Glidra "DisplayVersion=$version" Publisher=Glidra \
  "DisplayIcon=$program\\glidra.exe" "UninstallString=\"$program\\Uninstall.exe\""; do
  grep -qxF "$value" <<<"$values" || fail "the uninstall entry lacks $value: $values"
done

# ---- the receiver, holding the activation ------------------------------------------------------
: >"$work/received.bin"
(cd "$work" && exec wine "$receiver" received.bin events.txt >"$work/receiver.log" 2>&1) &
pids+=($!)
receiver_window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Glidra receiver$' |
  head -n1) || fail "the receiver's window did not appear"
timeout 15 xdotool windowactivate --sync "$receiver_window" >/dev/null 2>&1 || true
focused() { [[ $(xdotool getwindowfocus) == "$receiver_window" ]]; }
wait_for 10 "the receiver to hold the focus" focused
wait_for 10 "the receiver to be the foreground window" grep -qx foreground "$work/events.txt"

# ---- 2. the keyboard from the Start menu -------------------------------------------------------
# start_keyboard: starts it from the shortcut; sets keyboard_window, glidra_pid (the Unix
# process, for X and /proc) and start_pid (the start command, which ends with the keyboard's
# exit status).
start_keyboard() {
  local start
  start=$(now)
  (cd "$work" && exec wine start /wait "$link" >"$work/glidra.log" 2>&1) &
  start_pid=$!
  pids+=("$start_pid")
  keyboard_window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Glidra Prototype' |
    head -n1) || fail "the keyboard window did not appear"
  echo "keyboard start from the shortcut to its window: $(since "$start")"
  glidra_pid=$(xprop -id "$keyboard_window" _NET_WM_PID | awk '{ print $3 }')
  [[ -d /proc/$glidra_pid ]] || fail "no process $glidra_pid for the keyboard window"
}
start_keyboard
cmp -s "$programfolder/words.txt" "$workfolder/words.txt" ||
  fail "words.txt was not copied to $workfolder"
cmp -s "$programfolder/wordfreq.txt" "$workfolder/wordfreq.txt" ||
  fail "wordfreq.txt was not copied to $workfolder"
[[ ! -e $workfolder/worddict.dat ]] || fail "the installed dictionary was copied to $workfolder"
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
pixel() { xwd -id "$keyboard_window" -silent | python3 "$here/xwd_pixel.py" "$1" "$2"; }
error_line() { [[ $(pixel 900 360) == "255 236 160" ]]; }
menu_open() { (($(xdotool search --onlyvisible --pid "$glidra_pid" 2>/dev/null | wc -l) >= 2)); }
menu_closed() { ! menu_open; }
compile_from_menu() {
  xdotool mousemove --window "$keyboard_window" 450 300 click 3
  wait_for 15 "the context menu" menu_open
  xdotool mousemove --window "$keyboard_window" 480 312 click 1
  wait_for 15 "the context menu to close" menu_closed
}

: >"$work/expected.bin"
expect() { # appends to the expected text and waits until exactly that has arrived
  printf "$1" >>"$work/expected.bin"
  wait_for 20 "$(printf %q "$1")" cmp -s "$work/expected.bin" "$work/received.bin"
}

# A slow stroke H -> A -> L -> O, 10 pixels and 20 ms per move; it ends below the window,
# where only the mouse capture still delivers the release.
stroke_halo() {
  local stroke corners i s x0 y0 x1 y1 dx dy steps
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
}

# ---- taps, and a stroke with the installed dictionary ------------------------------------------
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
stroke_halo && expect 'hallo'
tap 12 1 && expect '\r'

# ---- the user's own word list, compiled from the context menu ----------------------------------
printf '%s\r\n' HALLO HALO HAUS HAND HUND LAND >"$workfolder/words.txt"
compile_from_menu
wait_for 60 "worddict.dat in $workfolder" test -s "$workfolder/worddict.dat"
focused || fail "the compile took the focus from the receiver"
stroke_halo && expect 'halo'
tap 12 1 && expect '\r'

# ---- a word list that cannot be compiled -------------------------------------------------------
# Shown on the message line only: the receiver keeps the foreground, and a Return typed on the
# physical keyboard meanwhile reaches it. The dictionary stays as it was.
cp "$workfolder/worddict.dat" "$work/worddict.before"
{
  printf 'HALLO\r\n'
  head -c 5000 /dev/zero | tr '\0' A
  printf '\r\n'
} >"$workfolder/words.txt"
compile_from_menu
wait_for 30 "the error on the message line" error_line
xdotool key Return && expect '\r'
cmp -s "$work/worddict.before" "$workfolder/worddict.dat" || fail "the refused compile changed worddict.dat"
(($(xdotool search --onlyvisible --pid "$glidra_pid" 2>/dev/null | wc -l) == 1)) ||
  fail "the error opened a window"
tap 1 1 && expect 'q'
no_error_line() { ! error_line; }
wait_for 10 "the tap to clear the message line" no_error_line

(cd "$work" && wine "$sender" 😀 >"$work/sender.log" 2>&1) || fail "the key sender failed"
expect '😀'

# ---- activation, focus, stacking ---------------------------------------------------------------
focused || fail "the receiver lost the X focus"
if grep -q -e 'activate 0' -e 'focus lost' -e 'foreground lost' "$work/events.txt"; then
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
timeout 20 tail --pid="$start_pid" -f /dev/null || fail "glidra.exe did not quit"
wait "$start_pid" || status=$?
((status == 0)) || fail "glidra.exe exited with status $status"

# ---- 3. uninstall, with the keyboard closed and running ----------------------------------------
# The uninstaller runs from a copy of itself, which it starts and leaves: its end is the state
# it leaves behind.
uninstall_silently() {
  local start
  start=$(now)
  wine "$program\\Uninstall.exe" /S >"$work/uninstaller.log" 2>&1 ||
    fail "the uninstaller did not start"
  gone() { [[ ! -e $programfolder ]] && ! wine reg query "$entry" >/dev/null 2>&1; }
  wait_for 60 "the uninstall to remove $program and its entry" gone
  echo "silent uninstall: $(since "$start")"
}
nothing_left() {
  ! wine reg query 'HKLM\Software\Glidra' >/dev/null 2>&1 || fail "HKLM\\Software\\Glidra is left"
  [[ ! -e $linkfile ]] || fail "the shortcut is left"
  prefix_files >"$work/files-after.txt"
  diff "$work/files-before.txt" "$work/files-after.txt" >"$work/left.txt" ||
    fail "the uninstall left: $(tr '\n' ' ' <"$work/left.txt")"
  [[ -s $workfolder/words.txt ]] || fail "the user's working folder was not kept"
}
uninstall_silently
nothing_left

install_silently
check_installed
start_keyboard
# Installed again over the running keyboard: the installer closes it and replaces the version.
install_silently
timeout 20 tail --pid="$glidra_pid" -f /dev/null || fail "the installer left glidra.exe running"
check_installed
start_keyboard
uninstall_silently
timeout 20 tail --pid="$glidra_pid" -f /dev/null || fail "the uninstall left glidra.exe running"
nothing_left
echo "PASS"
