#!/usr/bin/env bash
# vantorra-cars.exe under Wine against the Linux vantorra-cars on the same
# files: the same output bytes, messages and exit statuses, the same games
# and backups after an apply, and exports of one game by both at once that
# take turns through the lock byte.
# Usage: wine_tool_test.sh WINDOWS_TOOL LINUX_TOOL LINUX_MAKE_DEMO_GAME
set -euo pipefail
windows_tool=$1 linux_tool=$2 make_demo_game=$3
emulator=$(dirname "$0")/../tools/wine-run
scratch=$(mktemp -d)
# A drive the test mounted is let go of lazily where it is still busy.
trap 'umount -l "$scratch/full/drive" 2>/dev/null || true; rm -rf "$scratch"' EXIT
cd "$scratch"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Runs one tool as `which` (linux or windows), keeping its output, errors
# and exit status under the name `as`.
run() {
  local which=$1 as=$2
  shift 2
  local status=0
  if [ "$which" = linux ]; then
    "$linux_tool" "$@" >"$as.out" 2>"$as.err" || status=$?
  else
    "$emulator" "$windows_tool" "$@" >"$as.out" 2>"$as.err" || status=$?
  fi
  echo "$status" >"$as.status"
}

same() {
  local what=$1
  shift
  run linux linux "$@"
  run windows windows "$@"
  for part in out err status; do
    cmp -s "linux.$part" "windows.$part" || fail "$what: the $part differs: $(diff "linux.$part" "windows.$part" | head -5)"
  done
}

# The horse power of car `car` (two bytes at offset 120 of its spec) set to
# `value` in the game `file`.
set_horse_power() {
  local file=$1 car=$2 value=$3
  printf "\\x$(printf %02x $((value % 256)))\\x$(printf %02x $((value / 256)))" |
    dd of="$file" bs=1 seek=$((1858828 + car * 176 + 24 + 120)) conv=notrunc status=none
}

game='demo-Ж日 ✓'
"$make_demo_game" "$game" >/dev/null
cp "$game/vnt.exe" tuned.exe
set_horse_power tuned.exe 1 321
set_horse_power tuned.exe 2 432

same "show" show "$game/vnt.exe"
same "show --json" show --json "$game/vnt.exe"
same "show --csv" show --csv "$game/vnt_cars.all"
same "diff" diff "$game/vnt.exe" tuned.exe
same "diff --tuning" diff --tuning "$game/vnt.exe" tuned.exe
same "a missing file" show "$game/missing.exe"
same "a missing folder" show "missing-Ж/vnt.exe"
same "a usage error" show
same "--version" --version

# The same tuning applied by each to its own copy: the same output, game and backup.
run linux tuning diff --tuning "$game/vnt.exe" tuned.exe
mkdir -p 'linux-Ж' 'windows-Ж'
cp "$game/vnt.exe" 'linux-Ж/vnt.exe'
cp "$game/vnt.exe" 'windows-Ж/vnt.exe'
run linux linux apply tuning.out 'linux-Ж/vnt.exe'
run windows windows apply tuning.out 'windows-Ж/vnt.exe'
sed 's/windows-Ж/linux-Ж/g' windows.out >windows.renamed
cmp -s linux.out windows.renamed || fail "apply: the output differs: $(diff linux.out windows.renamed | head -5)"
cmp -s linux.status windows.status || fail "apply: the exit status differs"
for file in vnt.exe vnt.bak; do
  cmp -s "linux-Ж/$file" "windows-Ж/$file" || fail "apply: $file differs"
done
[ "$(ls -A 'windows-Ж')" = "$(printf 'vnt.bak\nvnt.exe')" ] || fail "apply left $(ls -A 'windows-Ж')"

# The modes under Wine, as the README's "On Windows" tells them: Wine's own,
# whatever the files had. A new file gets the mode of a new file of the
# wineserver (a saved file's, whatever it had), with execute where read is
# once it is named vnt.exe; the old game named vnt.bak keeps its mode without
# execute; a game written in place (a second name) keeps its mode.
mode() { stat -c %a "$1"; }
applied() {
  run windows windows apply tuning.out "$1"
  [ "$(cat windows.status)" = 0 ] || fail "modes: apply to $1: $(cat windows.err)"
}
mkdir modes
for had in 600 755; do
  mkdir "modes/$had"
  cp "$game/vnt.exe" "modes/$had/vnt.exe"
  dd if="$game/vnt.exe" of="modes/$had/cars.acf" bs=1 skip=1858828 count=5984 status=none
  chmod "$had" "modes/$had/vnt.exe" "modes/$had/cars.acf"
  applied "modes/$had/vnt.exe"
  applied "modes/$had/cars.acf"
done
saved=$(mode modes/600/cars.acf)
[ "$(mode modes/755/cars.acf)" = "$saved" ] || fail "modes: a save kept $(mode modes/755/cars.acf), not Wine's $saved"
[ $((8#$saved & 8#111)) -eq 0 ] || fail "modes: a saved file is executable ($saved)"
exported=$(printf %o $((8#$saved | (8#$saved & 8#444) >> 2)))
for had in 600 755; do
  [ "$(mode "modes/$had/vnt.exe")" = "$exported" ] || fail "modes: a $had game became $(mode "modes/$had/vnt.exe"), not $exported"
done
[ "$(mode modes/600/vnt.bak)" = 600 ] || fail "modes: the backup of a 600 game is $(mode modes/600/vnt.bak)"
[ "$(mode modes/755/vnt.bak)" = 644 ] || fail "modes: the backup of a 755 game is $(mode modes/755/vnt.bak)"
mkdir modes/linked
cp "$game/vnt.exe" modes/linked/vnt.exe
chmod 600 modes/linked/vnt.exe
ln modes/linked/vnt.exe modes/linked/second.exe
applied modes/linked/vnt.exe
[ "$(mode modes/linked/vnt.exe)" = 600 ] || fail "modes: a game written in place became $(mode modes/linked/vnt.exe)"
[ "$(mode modes/linked/vnt.bak)" = "$saved" ] || fail "modes: its copied backup is $(mode modes/linked/vnt.bak), not $saved"

# A full FAT drive through fusefat, which refuses each write with EPERM
# (ERROR_ACCESS_DENIED under Wine), is "Disk full", and the game is as it was.
# Tried where a drive can be mounted: as root, with fusefat.
if [ "$(id -u)" = 0 ] && [ -e /dev/fuse ] && command -v fusefat >/dev/null && command -v mkfs.fat >/dev/null; then
  mkdir -p full/drive
  truncate -s 16M full/image
  mkfs.fat full/image >/dev/null
  fusefat -o rw+ full/image full/drive >/dev/null 2>&1
  mkdir full/drive/game
  cp "$game/vnt.exe" full/drive/game/vnt.exe
  dd if=/dev/zero of=full/drive/fill bs=64k status=none 2>/dev/null || true
  run windows windows apply tuning.out full/drive/game/vnt.exe
  [ "$(cat windows.status)" = 2 ] && grep -q ': Disk full$' windows.err || fail "a full drive: $(cat windows.err)"
  cmp -s full/drive/game/vnt.exe "$game/vnt.exe" || fail "a full drive: the game changed"
  [ "$(ls -A full/drive/game)" = vnt.exe ] || fail "a full drive: left $(ls -A full/drive/game)"
  for ((wait = 0; wait < 300; ++wait)); do
    umount full/drive 2>/dev/null && break
    sleep 0.1
  done
fi

# One game, two tunings of different cars, applied by both at once: each
# export finds the game as the other left it, so both cars change, and the
# backup is the game with one change alone. A third process holds the lock
# byte first (a POSIX record lock, which conflicts with both tools' locks):
# the Windows tool, once it has the game open, must wait for it.
cp "$game/vnt.exe" car1.exe
set_horse_power car1.exe 1 321
cp "$game/vnt.exe" car2.exe
set_horse_power car2.exe 2 432
run linux one diff --tuning "$game/vnt.exe" car1.exe
run linux two diff --tuning "$game/vnt.exe" car2.exe
holds_open() { ls -l "/proc/$1/fd" 2>/dev/null | grep -q "$scratch/race/vnt.exe\$"; }
for round in 1 2 3; do
  rm -rf race
  mkdir race
  cp "$game/vnt.exe" race/vnt.exe
  coproc holder {
    perl -MFcntl -e 'open(my $game, "+<", $ARGV[0]) or die "$!";
      fcntl($game, F_SETLKW, pack("s s x4 q q l x4", F_WRLCK, SEEK_SET, 1 << 61, 1, 0)) or die "$!";
      print "locked\n"; STDOUT->flush; <STDIN>;' race/vnt.exe
  }
  read -r _ <&"${holder[0]}"
  "$emulator" "$windows_tool" apply two.out race/vnt.exe >/dev/null 2>windows.err &
  windows=$!
  for ((wait = 0; wait < 600; ++wait)); do
    holds_open "$windows" && break
    sleep 0.1
  done
  holds_open "$windows" || fail "round $round: the Windows tool never opened the game"
  # Given a moment in which a tool that ignored the lock would finish.
  sleep 1
  cmp -s race/vnt.exe "$game/vnt.exe" && [ ! -e race/vnt.bak ] || fail "round $round: written while locked"
  "$linux_tool" apply one.out race/vnt.exe >/dev/null 2>linux.err &
  linux=$!
  exec {holder[1]}>&-
  wait "$holder_PID"
  wait "$windows" || fail "round $round: windows: $(cat windows.err)"
  wait "$linux" || fail "round $round: linux: $(cat linux.err)"
  cmp -s race/vnt.exe tuned.exe || fail "round $round: a change was lost"
  cmp -s race/vnt.bak car1.exe || cmp -s race/vnt.bak car2.exe || fail "round $round: vnt.bak is not the game between the two"
  [ "$(ls -A race)" = "$(printf 'vnt.bak\nvnt.exe')" ] || fail "round $round left $(ls -A race)"
done

[ "$failures" -eq 0 ]
