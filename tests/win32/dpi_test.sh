#!/usr/bin/env bash
# The window at 144 and 192 DPI, the densities beside the prefix's own 96:
# dpi_test.sh WIN32_WINDOW_TESTS.exe. Each runs in wine-run's prefix of
# that density.
set -euo pipefail
tests=$1
run=$(dirname "$0")/../../tools/wine-run
for dpi in 144 192; do
  output=$(VANTORRA_WINE_DPI=$dpi "$run" "$tests" --gtest_filter=WindowTest.NothingIsClippedAtThisDensity 2>&1) || {
    echo "$output"
    exit 1
  }
  # The test ran at that density, not at another.
  grep -q "at $dpi DPI" <<<"$output" || {
    echo "$output"
    echo "not run at $dpi DPI"
    exit 1
  }
done
