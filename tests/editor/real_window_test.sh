#!/usr/bin/env bash
# Starts the real editor in a fresh demo game folder on a private X server,
# checks its window, loads a car through the name field's list of names,
# presses "about" and "export all" where they stand, and closes it.
# Usage: real_window_test.sh EDITOR MAKE_DEMO_GAME
set -euo pipefail
editor=$(realpath "$1")
make_demo_game=$(realpath "$2")

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

source "$(dirname "$0")/../../tools/private-x-server.sh"
start_private_x_server || fail "no private X server"

"$make_demo_game" "$work/game"
cp "$work/game/vnt.exe" "$work/original.exe"
# Car 1 as the game holds it: loading it into car 1 changes nothing.
dd if="$work/game/vnt.exe" of="$work/game/mycar.cAr" bs=1 skip=1858828 count=176 status=none
inode_before=$(stat -c %i "$work/game/vnt.exe")

(cd "$work/game" && exec "$editor") >"$work/editor.log" 2>&1 &
editor_pid=$!
pids+=("$editor_pid")

window=$(wait_for_editor_window) || fail "no editor window appeared"

for property in WM_NAME _NET_WM_NAME; do
  title=$(xprop -id "$window" "$property")
  [[ $title == *' = "Vantorra Car Editor - v1.2"' ]] || fail "$property is $title"
done
size=$(xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
[[ $size == 593x337 ]] || fail "client area is $size"

# Clicks the operations bar's button whose left edge is at $1 (the group at
# 8,280, each button at top 16 in it, 57 x 25).
click_button() {
  xdotool mousemove --window "$window" $((8 + $1 + 28)) $((280 + 16 + 12)) click 1
}
# Whether a window of the editor lies directly on the root: a list that pops
# up is not framed by the window manager.
list_shown() {
  local child
  for child in $(xwininfo -root -children | awk '/"vantorra-car-editor"/ {print $1}'); do
    xwininfo -id "$child" | grep -q IsViewable && return 0
  done
  return 1
}
shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
gone() { ! shown "$1"; }

# "load car...": the name field offers the names that begin as typed; Down
# picks the first, Enter loads it. Nothing of the dialog may stay: one click
# on "about" opens the about box.
click_button 240
within 20 shown '^Open$' || fail "no file dialog opened"
xdotool type --delay 50 myc
within 20 list_shown || fail "the name field offered no names"
xdotool key Down Return
within 20 gone '^Open$' || fail "the file dialog did not close"
click_button 512
within 20 shown '^Information$' || fail "one click on about did not open the about box"
# The about box's frame, as the window manager drew it, is centred on the
# 1024 x 768 screen (to a pixel: a frame of odd size has no middle pixel).
about_frame() {
  local box child
  box=$(xdotool search --onlyvisible --name '^Information$' | head -n 1)
  child=$box
  while [[ $(xwininfo -id "$child" -children | awk '/Parent window id:/ {print $4}') != "$(xwininfo -root | awk '/Window id:/ {print $4}')" ]]; do
    child=$(xwininfo -id "$child" -children | awk '/Parent window id:/ {print $4}')
  done
  xwininfo -id "$child" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}
centred() {
  local x y w h
  read -r x y w h < <(about_frame)
  (( (2 * x + w - 1024) ** 2 <= 4 && (2 * y + h - 768) ** 2 <= 4 ))
}
within 20 centred || fail "the about box is not centred: $(about_frame)"
xdotool key Return
within 20 gone '^Information$' || fail "the about box did not close"
! list_shown || fail "the list of names stayed on the screen"

# "export all"
click_button 168

exported() {
  [[ -f $work/game/vnt.bak && $(stat -c %i "$work/game/vnt.exe") != "$inode_before" ]]
}
within 20 exported || fail "export all did not rebuild vnt.exe"
cmp -s "$work/game/vnt.bak" "$work/original.exe" || fail "vnt.bak differs from the original vnt.exe"
# The table was written back unchanged, so the game is byte-identical.
cmp -s "$work/game/vnt.exe" "$work/original.exe" || fail "vnt.exe changed"

# Ended, though not yet reaped by wait: its process entry is gone or a zombie.
ended() {
  local state
  state=$(awk '{print $3}' "/proc/$editor_pid/stat" 2>/dev/null) || return 0
  [[ -z $state || $state == Z ]]
}
wmctrl -i -c "$window"
within 20 ended || fail "the editor did not end after its window closed"
status=0
wait "$editor_pid" || status=$?
[[ $status -eq 0 ]] || fail "the editor ended with status $status: $(cat "$work/editor.log")"
echo "real window test passed"
