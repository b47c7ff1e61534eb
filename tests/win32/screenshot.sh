#!/usr/bin/env bash
# Saves screenshots of Quorvellin.exe's dialogs under Wine, taken by the end-to-end run (which
# starts its own Xvfb display and Wine prefix and ends both when it is done).
#   tests/win32/screenshot.sh [x86_64 cross-build directory] [output directory, docs/ by default]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-windows-x86_64}
out=${2:-$root/docs}
cmake --build "$build" --target Quorvellin window_driver qv_example_crlf
mkdir -p "$out"
python3 "$root/tests/win32/e2e/program_e2e.py" --wine /usr/lib/wine/wine64 \
  --program "$build/shell/Quorvellin.exe" --driver "$build/tests/win32/window_driver.exe" \
  --converter "$build/sdk/crlf.dll" --help-page "$build/shell/Quorvellin.html" --screenshots "$out"
echo "$out/main_dialog_windows.png"
echo "$out/about_box_windows.png"
