# Sourced by the scripts that show the real editor window: a private X server
# with a small window manager, and bounded waits. The caller sets $work (a
# scratch folder) and kills the processes listed in $pids when it ends.

# Retries a command for up to $1 seconds.
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

start_private_x_server() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  within 60 test -s "$work/display" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(cat "$work/display")"
  export QT_QPA_PLATFORM=xcb
  openbox >/dev/null 2>&1 &
  pids+=($!)
  within 60 wmctrl -m >/dev/null 2>&1 || { echo "the window manager did not start" >&2; return 1; }
}

# Prints the id of the editor's window once it is shown and has the focus.
# The window has its title before it is mapped, and a window not yet mapped
# cannot take the focus: a busy machine maps it late.
wait_for_editor_window() {
  within 60 xdotool search --onlyvisible --name '^Vantorra Car Editor - v1\.2$' >"$work/window" 2>/dev/null ||
    return 1
  local window
  window=$(head -n 1 "$work/window")
  within 60 timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || return 1
  echo "$window"
}
