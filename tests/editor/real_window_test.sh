#!/usr/bin/env bash
# Starts the real editor on a fresh demo game on a private X server, three
# ways: in the game's folder, from another folder with the game's folder as
# its argument, and with --choose-folder, choosing the folder in the dialog.
# Each time it checks the window, saves the first car from it, presses
# "export all" where it stands, and closes it: the car file and the game come
# back as they should only when the editor read the demo cars from that folder.
# In the game's folder it also loads a car through the name field's list of
# names and checks that nothing of the dialog stays, and that the about box is
# centred; and it opens every kind of box six times, each of which must lie
# wholly on the screen with its title bar, centred where it belongs.
# Cancelling the folder dialog of --choose-folder ends the program.
# Closing after a change asks first: Cancel keeps the window, "Close without
# exporting" writes nothing, "Export all" writes vnt.exe, also the number
# still being typed, settled into its range; closing without a change (the
# three runs above) asks nothing.
# With --choose-folder at scale factor 2 the folder dialog lies wholly on the
# screen, also when it opens again after the "holds no vnt.exe" warning.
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
# The folder chosen last time is kept here, never in the user's own settings.
export XDG_CONFIG_HOME=$work/config

# Ended, though not yet reaped by wait: its process entry is gone or a zombie.
ended() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [[ -z $state || $state == Z ]]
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
active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }
gone() { ! shown "$1"; }
# place WINDOW: "x y width height" of the window on the screen.
place() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}
# frame WINDOW: the place of the frame that the window manager drew around it.
frame() {
  local child=$1 root parent
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  while parent=$(xwininfo -id "$child" -children | awk '/Parent window id:/ {print $4}') && [[ $parent != "$root" ]]; do
    child=$parent
  done
  place "$child"
}
# The about box's frame.
about_frame() { frame "$(xdotool search --onlyvisible --name '^Information$' | head -n 1)"; }
# Centred on the 1024 x 768 screen (to a pixel: a frame of odd size has no
# middle pixel).
centred() {
  local x y w h
  read -r x y w h < <(about_frame)
  (( (2 * x + w - 1024) ** 2 <= 4 && (2 * y + h - 768) ** 2 <= 4 ))
}

# check_dialogs_leave_nothing CASE WINDOW: "load car...": the name field
# offers the names that begin as typed; Down picks the first, Enter loads it.
# Nothing of the dialog may stay: one click on "about" opens the about box.
check_dialogs_leave_nothing() {
  local game=$work/$1/game window=$2
  # Car 1 as the game holds it: loading it into car 1 changes nothing.
  dd if="$game/vnt.exe" of="$game/mycar.cAr" bs=1 skip=1858828 count=176 status=none
  # The operations group at 8,280; "load car..." at 240,16 in it, "about" at
  # 512,16, each 57 x 25.
  xdotool mousemove --window "$window" $((8 + 240 + 28)) $((280 + 16 + 12)) click 1
  within 60 shown '^Open$' || fail "$1: no file dialog opened"
  xdotool type --delay 50 myc
  within 60 list_shown || fail "$1: the name field offered no names"
  xdotool key Down Return
  within 60 gone '^Open$' || fail "$1: the file dialog did not close"
  # On a busy machine the window manager gives the window its focus back a
  # while after the dialog is gone; a click before that can be lost.
  within 60 active "$window" || fail "$1: the window did not get its focus back after the file dialog"
  xdotool mousemove --window "$window" $((8 + 512 + 28)) $((280 + 16 + 12)) click 1
  within 60 shown '^Information$' || fail "$1: one click on about did not open the about box"
  within 60 centred || fail "$1: the about box is not centred: $(about_frame)"
  xdotool key Return
  within 60 gone '^Information$' || fail "$1: the about box did not close"
  ! list_shown || fail "$1: the list of names stayed on the screen"
}

# box_shown TITLE: prints the id of the box titled TITLE once the window
# manager has framed it and given it the focus, which it does only after
# placing it.
box_shown() {
  local box
  box=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [[ -n $box ]] || return 1
  [[ $(xdotool getactivewindow 2>/dev/null) == "$box" ]] || return 1
  [[ $(frame "$box") != "$(place "$box")" ]] || return 1
  echo "$box"
}

# check_box WHAT TITLE [OVER]: the box titled TITLE lies wholly on the 1024 x
# 768 screen, its title bar above it, and is centred over OVER ("x y width
# height") to a pixel; then Return closes it.
check_box() {
  local what=$1 title=$2 over=${3:-} box x y w h inner_y ox oy ow oh
  box=$(within 60 box_shown "$title") || fail "$what: no box \"$title\" was shown"
  read -r x y w h < <(frame "$box")
  read -r _ inner_y _ _ < <(place "$box")
  ((x >= 0 && y >= 0 && x + w <= 1024 && y + h <= 768 && inner_y > y)) ||
    fail "$what: the box's frame at $x,$y ${w}x$h, its inside at y $inner_y"
  if [[ -n $over ]]; then
    read -r ox oy ow oh <<<"$over"
    (((2 * x + w - 2 * ox - ow) ** 2 <= 4 && (2 * y + h - 2 * oy - oh) ** 2 <= 4)) ||
      fail "$what: the box's frame at $x,$y ${w}x$h is not centred over $over"
  fi
  xdotool key Return
  within 60 gone "$title" || fail "$what: the box did not close"
}

# check_boxes CASE WINDOW: every kind of box, again and again, opens where
# the player sees it: the error box of a failed load and the replace
# question centred over the window, the about box centred on the screen. Then
# the error box once more with the window partly off the screen.
check_boxes() {
  local game=$work/$1/game window=$2 round main
  mv "$game/vnt_cars.all" "$game/vnt_cars.all.away"
  dd if="$game/vnt_cars.all.away" of="$game/mine.acf" status=none
  main=$(frame "$window")
  for round in 1 2 3 4 5 6; do
    # "set defaults" at 8,16 in the operations group, 81 x 25.
    xdotool mousemove --window "$window" $((8 + 8 + 40)) $((280 + 16 + 12)) click 1
    check_box "$1: error box, round $round" '^Vantorra Car Editor - v1\.0$' "$main"
    # "save all..." at 440,16, then the name of a file that exists.
    xdotool mousemove --window "$window" $((8 + 440 + 28)) $((280 + 16 + 12)) click 1
    within 60 shown '^Save As$' || fail "$1: no save dialog, round $round"
    xdotool type mine
    xdotool key Return
    check_box "$1: replace question, round $round" '^Vantorra Car Editor - v1\.0$' "$main"
    # "about" at 512,16.
    xdotool mousemove --window "$window" $((8 + 512 + 28)) $((280 + 16 + 12)) click 1
    check_box "$1: about box, round $round" '^Information$' "0 0 1024 768"
  done
  # Beyond the top right corner; "set defaults" stays on the screen.
  xdotool windowmove --sync "$window" 700 -150
  xdotool mousemove --window "$window" $((8 + 8 + 40)) $((280 + 16 + 12)) click 1
  check_box "$1: error box of a window partly off the screen" '^Vantorra Car Editor - v1\.0$'
  xdotool windowmove --sync "$window" 100 100
  mv "$game/vnt_cars.all.away" "$game/vnt_cars.all"
  rm "$game/mine.acf"
}

# check_window CASE EDITOR_PID: the editor of CASE shows the demo game of
# $work/CASE/game; it is exported unchanged and the window closed.
check_window() {
  local game=$work/$1/game editor_pid=$2
  local window
  window=$(wait_for_editor_window) || fail "$1: no editor window appeared"

  for property in WM_NAME _NET_WM_NAME; do
    title=$(xprop -id "$window" "$property")
    [[ $title == *' = "Vantorra Car Editor - v1.2"' ]] || fail "$1: $property is $title"
  done
  size=$(xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
  [[ $size == 593x337 ]] || fail "$1: client area is $size"
  if [[ $1 == in-folder ]]; then
    check_dialogs_leave_nothing "$1" "$window"
    check_boxes "$1" "$window"
  fi

  # "save car...": the operations group at 8,280, the button at 376,16 in it,
  # 57 x 25. Its dialog starts in the game's folder, and the car file is named
  # after the list text of the first car, so it tells that the list shows the
  # demo cars.
  xdotool mousemove --window "$window" $((8 + 376 + 28)) $((280 + 16 + 12)) click 1
  dialog_opened() {
    local active
    active=$(xdotool getactivewindow 2>/dev/null) && [[ $active != "$window" ]] && echo "$active"
  }
  local dialog
  dialog=$(within 60 dialog_opened) || fail "$1: save car... opened no dialog"
  xdotool windowfocus --sync "$dialog"
  xdotool type first
  xdotool key Return
  local first_car=$work/$1/first-car
  dd if="$work/$1/original.exe" of="$first_car" bs=1 skip=1858828 count=176 status=none
  local car_file
  car_file=$game/first.c$(head -c 2 "$first_car")
  within 60 test -f "$car_file" || fail "$1: save car... did not write $car_file"
  cmp -s "$car_file" "$first_car" || fail "$1: $car_file is not the first car of the game"

  # "export all": the button at 168,16 in the operations group.
  xdotool mousemove --window "$window" $((8 + 168 + 28)) $((280 + 16 + 12)) click 1
  exported() {
    [[ -f $game/vnt.bak && $(stat -c %i "$game/vnt.exe") != "$inode_before" ]]
  }
  within 60 exported || fail "$1: export all did not rebuild vnt.exe"
  cmp -s "$game/vnt.bak" "$work/$1/original.exe" || fail "$1: vnt.bak differs from the original vnt.exe"
  # The table was written back unchanged, so the game is byte-identical.
  cmp -s "$game/vnt.exe" "$work/$1/original.exe" || fail "$1: vnt.exe changed"

  wmctrl -i -c "$window"
  within 60 ended "$editor_pid" || fail "$1: the editor did not end after its window closed"
  local status=0
  wait "$editor_pid" || status=$?
  [[ $status -eq 0 ]] || fail "$1: the editor ended with status $status: $(cat "$work/$1/editor.log")"
}

# new_game CASE: a fresh demo game in $work/CASE/game.
new_game() {
  "$make_demo_game" "$work/$1/game"
  cp "$work/$1/game/vnt.exe" "$work/$1/original.exe"
  inode_before=$(stat -c %i "$work/$1/game/vnt.exe")
}

new_game in-folder
(cd "$work/in-folder/game" && exec "$editor") >"$work/in-folder/editor.log" 2>&1 &
pids+=($!)
check_window in-folder $!

new_game argument
(cd "$work" && exec "$editor" argument/game) >"$work/argument/editor.log" 2>&1 &
pids+=($!)
check_window argument $!

# Closing with a change in the window asks first. start_typing CASE Y TEXT
# starts the editor in a fresh demo game and types TEXT into car 1's field at
# 224,Y in the gears editor group at 184,8 (65 x 22): horse power at 16, max
# RPM at 40. start_changed CASE types 350 as horse power, leaves the field and
# asks to close; the question is focused once it shows.
start_typing() {
  new_game "$1"
  (cd "$work/$1/game" && exec "$editor") >"$work/$1/editor.log" 2>&1 &
  editor_pid=$!
  pids+=("$editor_pid")
  window=$(wait_for_editor_window) || fail "$1: no editor window appeared"
  xdotool mousemove --window "$window" $((184 + 224 + 20)) $((8 + $2 + 11)) click 1
  xdotool key ctrl+a
  xdotool type "$3"
}
start_changed() {
  start_typing "$1" 16 350
  xdotool key Tab
  ask_to_close "$1"
}
ask_to_close() {
  wmctrl -i -c "$window"
  within 60 xdotool search --onlyvisible --name '^Vantorra Car Editor - v1\.0$' >"$work/question" 2>/dev/null ||
    fail "$1: closing with a change asked nothing"
  xdotool windowfocus --sync "$(head -n 1 "$work/question")"
}
# ends_with_status_0 CASE: the editor ends, with status 0.
ends_with_status_0() {
  within 60 ended "$editor_pid" || fail "$1: the editor did not end"
  local status=0
  wait "$editor_pid" || status=$?
  [[ $status -eq 0 ]] || fail "$1: the editor ended with status $status: $(cat "$work/$1/editor.log")"
}
# Car 1's horse power and max RPM in vnt.exe: two bytes at 120 and 116 in its record.
horse_power() { od -An -tu2 -j $((1858828 + 120)) -N 2 "$1" | tr -d ' '; }
max_rpm() { od -An -tu2 -j $((1858828 + 116)) -N 2 "$1" | tr -d ' '; }

start_changed close-without-exporting
# Cancel (Escape) keeps the window.
xdotool key Escape
within 60 gone '^Vantorra Car Editor - v1\.0$' || fail "cancel: the question stayed"
shown '^Vantorra Car Editor - v1\.2$' && ! ended "$editor_pid" || fail "cancel: the window did not stay"
ask_to_close close-without-exporting
xdotool key alt+w
ends_with_status_0 close-without-exporting
[[ $(ls "$work/close-without-exporting/game") == "$(printf 'vnt.exe\nvnt_cars.all')" ]] ||
  fail "close without exporting: files were written: $(ls "$work/close-without-exporting/game")"
cmp -s "$work/close-without-exporting/game/vnt.exe" "$work/close-without-exporting/original.exe" ||
  fail "close without exporting: vnt.exe changed"

start_changed export-all
xdotool key alt+e
ends_with_status_0 export-all
[[ $(horse_power "$work/export-all/game/vnt.exe") == 350 ]] || fail "export all: vnt.exe does not hold the change"
cmp -s "$work/export-all/game/vnt.bak" "$work/export-all/original.exe" || fail "export all: vnt.bak is not the original"

# Max RPM typed as 99999, the focus still in the field, when the window closes:
# "Export all" writes the field's maximum, as leaving the field would have made it.
start_typing still-typing 40 99999
ask_to_close still-typing
xdotool key alt+e
ends_with_status_0 still-typing
[[ $(max_rpm "$work/still-typing/game/vnt.exe") == 10000 ]] ||
  fail "still typing: vnt.exe holds max RPM $(max_rpm "$work/still-typing/game/vnt.exe"), not 10000"

# wait_for_folder_dialog CASE: focuses the folder dialog of --choose-folder.
wait_for_folder_dialog() {
  within 60 xdotool search --onlyvisible --name "^Choose the game's folder" >"$work/dialog" 2>/dev/null ||
    fail "$1: no folder dialog appeared"
  xdotool windowfocus --sync "$(head -n 1 "$work/dialog")"
}
# type_folder CASE PATH: types PATH into the folder dialog's name field and
# presses Return. The name field takes keys once its list of names pops up
# for the first "/"; only then is the rest typed.
type_folder() {
  xdotool type /
  within 60 list_shown || fail "$1: the folder dialog's name field took no text"
  xdotool type "${2#/}"
  xdotool key Return
}
# folder_dialog_on_screen: the folder dialog's frame lies wholly on the 1024 x 768 screen.
folder_dialog_on_screen() {
  local x y w h
  read -r x y w h < <(frame "$(head -n 1 "$work/dialog")")
  ((x >= 0 && y >= 0 && x + w <= 1024 && y + h <= 768))
}

# Cancelling the folder dialog ends the program, with no window.
mkdir "$work/cancelled"
(cd "$work" && exec "$editor" --choose-folder) >"$work/cancelled/editor.log" 2>&1 &
editor_pid=$!
pids+=("$editor_pid")
wait_for_folder_dialog cancelled
xdotool key Escape
within 60 ended "$editor_pid" || fail "cancelled: the editor did not end"
status=0
wait "$editor_pid" || status=$?
[[ $status -eq 0 ]] || fail "cancelled: the editor ended with status $status: $(cat "$work/cancelled/editor.log")"

new_game chosen
(cd "$work" && exec "$editor" --choose-folder) >"$work/chosen/editor.log" 2>&1 &
editor_pid=$!
pids+=("$editor_pid")
wait_for_folder_dialog chosen
type_folder chosen "$work/chosen/game"
check_window chosen "$editor_pid"
grep -qxF "gameFolder=$work/chosen/game" "$XDG_CONFIG_HOME/vantorra-car-editor/vantorra-car-editor.conf" ||
  fail "chosen: the folder was not kept for next time"

# At scale factor 2 the screen has room for 512 x 384 pixels: the folder
# dialog is fitted onto it once the window manager has framed it, also when
# it opens again after the warning about a folder without vnt.exe.
mkdir -p "$work/scaled/empty"
(cd "$work" && QT_SCALE_FACTOR=2 exec "$editor" --choose-folder) >"$work/scaled/editor.log" 2>&1 &
editor_pid=$!
pids+=("$editor_pid")
wait_for_folder_dialog scaled
within 60 folder_dialog_on_screen || fail "scaled: the folder dialog runs off the screen: $(frame "$(head -n 1 "$work/dialog")")"
type_folder scaled "$work/scaled/empty"
within 60 shown '^Vantorra Car Editor - v1\.0$' || fail "scaled: no warning about the folder without vnt.exe"
xdotool key Return
within 60 gone '^Vantorra Car Editor - v1\.0$' || fail "scaled: the warning did not close"
wait_for_folder_dialog scaled
within 60 folder_dialog_on_screen || fail "scaled: the folder dialog runs off the screen again: $(frame "$(head -n 1 "$work/dialog")")"
xdotool key Escape
within 60 ended "$editor_pid" || fail "scaled: the editor did not end"

echo "real window test passed"
