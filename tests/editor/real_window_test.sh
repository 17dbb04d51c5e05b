#!/usr/bin/env bash
# Starts the real editor in a fresh demo game folder on a private X server,
# checks its window, presses "export all" where it stands, and closes it.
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

# "export all": the operations group at 8,280, the button at 168,16 in it, 57 x 25.
xdotool mousemove --window "$window" $((8 + 168 + 28)) $((280 + 16 + 12)) click 1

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
