#!/usr/bin/env bash
# The players' zip packed from a built windows preset: one folder holding
# the window, the tool and the texts and nothing else; each program
# stripped and importing only DLLs that Windows itself has, the tool
# starting from the unpacked folder; each text ASCII with Windows line ends
# and, but for those, its source.
# Usage: windows_zip_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(realpath "$1")
version=$2
source_dir=$(realpath "$(dirname "$0")/..")
emulator=$source_dir/tools/wine-run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

name=vantorra-car-editor-$version-windows-x86_64
zip=$(bash "$source_dir/tools/pack-windows-zip" "$build" "$work") || fail "pack-windows-zip failed"
[[ $zip == "$work/$name.zip" ]] || fail "the zip is $zip"
(cd "$work" && unzip -q "$zip")
folder=$work/$name
listed=$(cd "$work" && find "$name" | sort)
expected=$(printf '%s\n' "$name" "$name"/{LICENSE.txt,tuning-format.txt,vantorra-car-editor.exe,vantorra-car-editor.txt,vantorra-cars.exe,vantorra-cars.txt} | sort)
[[ $listed == "$expected" ]] || fail "the zip holds: $listed"

# text in the zip, its source
texts=(
  "vantorra-car-editor.txt win32/vantorra-car-editor-windows.txt"
  "vantorra-cars.txt cli/vantorra-cars-windows.txt"
  "tuning-format.txt docs/tuning-format.md"
  "LICENSE.txt LICENSE"
)
for row in "${texts[@]}"; do
  read -r text source <<<"$row"
  ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$folder/$text" || fail "$text is not ASCII"
  # Every line ends in CR LF, the last one too.
  [[ $(grep -c $'\r$' "$folder/$text") == $(wc -l <"$folder/$text") && $(tail -c 1 "$folder/$text") == "" ]] ||
    fail "$text has a line without a Windows line end"
  tr -d '\r' <"$folder/$text" | cmp -s - "$source_dir/$source" || fail "$text is not $source"
done

# The prefix's own DLLs are those of Windows.
"$emulator" "$folder/vantorra-cars.exe" --version >"$work/version" || fail "vantorra-cars.exe did not start"
[[ $(tr -d '\r' <"$work/version") == "vantorra-cars $version" ]] || fail "vantorra-cars.exe --version: $(cat "$work/version")"
system32=$WINEPREFIX/drive_c/windows/system32
for program in vantorra-car-editor.exe vantorra-cars.exe; do
  x86_64-w64-mingw32-objdump -t "$folder/$program" | grep -q '^\[' && fail "$program is not stripped"
  for dll in $(x86_64-w64-mingw32-objdump -p "$folder/$program" | awk '/DLL Name:/ {print $3}'); do
    [[ -n $(find "$system32" -maxdepth 1 -iname "$dll") ]] || fail "$program needs $dll, which Windows does not have"
  done
done
echo "windows zip test passed"
