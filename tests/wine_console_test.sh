#!/usr/bin/env bash
# vantorra-cars.exe under Wine on a console: a pseudo-terminal, which Wine
# makes the program's console. Text reaches it as UTF-16, so that a name
# outside the console's code page shows as it is; started alone on its
# console, as from Explorer, the tool shows the help until a key is pressed.
# Usage: wine_console_test.sh WINDOWS_TOOL
set -euo pipefail
windows_tool=$1
emulator=$(realpath "$(dirname "$0")/../tools/wine-run")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
# Wine shows the console on the terminal in the locale's character set.
export LANG=C.UTF-8
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# The text of a console as the terminal got it: without its control
# sequences, CRs and spaces (which Wine draws as cursor moves).
shown() { sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' "$1" | tr -d ' \r'; }

status=0
script -qec "$emulator $windows_tool show Übung/vnt.exe" /dev/null </dev/null >named.txt 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a missing file: exit status $status"
shown named.txt | grep -qF 'vantorra-cars:Übung/vnt.exe:' || fail "Übung is not shown as it is: $(shown named.txt)"

# Alone on its console, the tool waits for a key once it has shown the help.
mkfifo keys
exec {keys}<>keys
script -qec "$emulator $windows_tool" /dev/null <&"$keys" >alone.txt 2>&1 &
tool=$!
for ((wait = 0; wait < 1200; ++wait)); do
  shown alone.txt | grep -qF 'Pressanykeytoclosethiswindow.' && break
  sleep 0.1
done
shown alone.txt | grep -qF 'usage:vantorra-carsshowFILE' || fail "no help shown: $(shown alone.txt)"
shown alone.txt | grep -qF 'Pressanykeytoclosethiswindow.' || fail "no key asked for"
kill -0 "$tool" 2>/dev/null || fail "ended before a key was pressed"
printf x >&"$keys"
status=0
wait "$tool" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after the key"

[ "$failures" -eq 0 ]
