#!/usr/bin/env bash
# vantorra-car-editor.exe as a player sees it: under Wine on a private X
# server with a window manager, started in a demo game's folder and driven
# by keys. It picks car 2 in the list, types a horse power, exports all and
# closes; the Linux tool then finds exactly that change in vnt.exe, and the
# old game in vnt.bak. Then it is started elsewhere with a game's folder
# whose name holds a space as its argument, and exports all there.
# Usage: win32_real_window_test.sh EDITOR LINUX_TOOL MAKE_DEMO_GAME
set -euo pipefail
editor=$(realpath "$1")
linux_tool=$(realpath "$2")
make_demo_game=$(realpath "$3")
emulator=$(realpath "$(dirname "$0")/../tools/wine-run")

work=$(mktemp -d)
pids=()
cleanup() {
  [[ -z ${editor_pid:-} ]] || kill "$editor_pid" 2>/dev/null || true
  # Wine's desktop lives as long as its wineserver and dies with its X server.
  [[ -z ${VANTORRA_WINE_DISPLAY:-} ]] || "$emulator" --stop
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

source "$(dirname "$0")/../tools/private-x-server.sh"
start_private_x_server || fail "no private X server"
export VANTORRA_WINE_DISPLAY=$DISPLAY
# The first start in a prefix makes it, which takes a minute or more on a
# busy machine: not within the wait for the window.
"$emulator" cmd /c exit || fail "Wine did not start"

game=$work/game
"$make_demo_game" "$game"
cp "$game/vnt.exe" "$work/original.exe"
inode_before=$(stat -c %i "$game/vnt.exe")

(cd "$game" && exec "$emulator" "$editor") >"$work/editor.log" 2>&1 &
editor_pid=$!
window=$(wait_for_editor_window) || fail "no editor window appeared: $(cat "$work/editor.log")"

# The list has the focus: the first Down selects car 1, the second car 2.
# Three Tabs reach horse power, through drive and gears number; a Tab into a
# field selects its text, which the typing replaces.
xdotool key Down Down Tab Tab Tab
xdotool type 350
# Back to the list, and on backwards to "export all", past about, save all,
# save car, load all and load car.
xdotool key shift+Tab shift+Tab shift+Tab \
  shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
exported() { [[ -f $game/vnt.bak && $(stat -c %i "$game/vnt.exe") != "$inode_before" ]]; }
within 60 exported || fail "export all did not rebuild vnt.exe"

cmp -s "$game/vnt.bak" "$work/original.exe" || fail "vnt.bak is not the original vnt.exe"
status=0
"$linux_tool" diff "$work/original.exe" "$game/vnt.exe" --tuning >"$work/tuning" || status=$?
# 1: the games differ.
[[ $status -eq 1 ]] || fail "the Linux tool's diff of the games ended with status $status"
# One car, car 2 (index 1), changed in one field and no other byte.
tr -d ' \n' <"$work/tuning" | grep -Eqx '\{"format":"vantorra-tuning","version":1,"cars":\[\{"car":1,"name":\{"from":"([^"]*)","to":"\1"\},"fields":\{"horsePower":\{"from":[0-9]+,"to":350\}\},"bytes":\[\]\}\]\}' ||
  fail "vnt.exe does not hold car 2's horse power of 350 alone: $(cat "$work/tuning")"

# Exported, nothing is lost: the close box ends the program at once.
# close_editor: closes the window and waits for the editor to end well.
close_editor() {
  wmctrl -i -c "$window"
  ended() { ! kill -0 "$editor_pid" 2>/dev/null || [[ $(awk '{print $3}' "/proc/$editor_pid/stat" 2>/dev/null) == Z ]]; }
  within 60 ended || fail "the editor did not end after its window closed"
  status=0
  wait "$editor_pid" || status=$?
  editor_pid=
  [[ $status -eq 0 ]] || fail "the editor ended with status $status: $(cat "$work/editor.log")"
}
close_editor

# The game's folder as the one argument, the current folder holding no game:
# from the list, six Tabs back reach "export all".
game="$work/another game"
"$make_demo_game" "$game"
(cd "$work" && exec "$emulator" "$editor" "$(echo "Z:$game" | tr / '\\')") >"$work/editor.log" 2>&1 &
editor_pid=$!
window=$(wait_for_editor_window) || fail "no editor window appeared for a folder argument: $(cat "$work/editor.log")"
xdotool key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
within 60 test -f "$game/vnt.bak" || fail "export all did not reach the game's folder given as the argument"
close_editor
echo "win32 real window test passed"
