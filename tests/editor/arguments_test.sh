#!/usr/bin/env bash
# The editor's arguments: --help, --version and every refused argument end the
# program before any window, with no display to show one on; and without a
# display the editor says so in one line instead of starting Qt.
# Usage: arguments_test.sh EDITOR VERSION
set -euo pipefail
editor=$(realpath "$1")
version=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/game"
touch "$work/a-file"

failures=0
# check STATUS STDOUT_FIRST_LINE STDERR ARGUMENT... (Qt's platform is $platform, xcb when unset)
check() {
  local status=$1 out=$2 err=$3
  shift 3
  local actual=0
  # Without a display, a program that went on to open its window would abort.
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="${platform-xcb}" timeout 60 "$editor" "$@") \
    >"$work/out" 2>"$work/err" || actual=$?
  local actual_out actual_err
  actual_out=$(head -n 1 "$work/out")
  actual_err=$(cat "$work/err")
  if [[ $actual != "$status" || $actual_out != "$out" || $actual_err != "$err" ]]; then
    echo "FAIL: vantorra-car-editor $*" >&2
    echo "  status $actual, expected $status" >&2
    echo "  stdout '$actual_out', expected '$out'" >&2
    echo "  stderr '$actual_err', expected '$err'" >&2
    failures=$((failures + 1))
  fi
}

see_help="(see vantorra-car-editor --help)"
check 0 "Usage: vantorra-car-editor [GAME_FOLDER]" "" --help
check 0 "vantorra-car-editor $version" "" --version
check 0 "vantorra-car-editor $version" "" game --version
check 2 "" "vantorra-car-editor: unknown option --bogus $see_help" --bogus
check 2 "" "vantorra-car-editor: unknown option -x $see_help" game -x
check 2 "" "vantorra-car-editor: more than one game folder given $see_help" game game
check 2 "" "vantorra-car-editor: --choose-folder takes no game folder $see_help" --choose-folder game
check 2 "" "vantorra-car-editor: missing: No such file or directory" missing
check 2 "" "vantorra-car-editor: a-file: Not a directory" a-file

no_display="vantorra-car-editor: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)"
check 1 "" "$no_display"
check 1 "" "$no_display" game
check 1 "" "$no_display" --choose-folder
platform="" check 1 "" "$no_display"
platform=wayland check 1 "" "$no_display" game

((failures == 0)) || exit 1
echo "argument test passed"
