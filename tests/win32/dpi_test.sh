#!/usr/bin/env bash
# The window at 144 and 192 DPI, the densities beside the prefix's own 96:
# dpi_test.sh WIN32_WINDOW_TESTS.exe. Wine reads the density (the prefix's
# LogPixels) as a program starts; it is put back to 96 at the end.
set -euo pipefail
tests=$1
run=$(dirname "$0")/../../tools/wine-run
density() { "$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
trap 'density 96' EXIT
for dpi in 144 192; do
  density "$dpi"
  output=$("$run" "$tests" --gtest_filter=WindowTest.NothingIsClippedAtThisDensity 2>&1) || {
    echo "$output"
    exit 1
  }
  # The test ran at that density, not at another left over.
  grep -q "at $dpi DPI" <<<"$output" || {
    echo "$output"
    echo "not run at $dpi DPI"
    exit 1
  }
done
