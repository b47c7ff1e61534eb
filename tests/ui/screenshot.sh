#!/usr/bin/env bash
# Opens dialog templates 102 and 100 on a virtual X display and saves PNGs of the screen.
#   tests/ui/screenshot.sh [build directory] [output directory]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
out=${2:-$build/screenshots}
cmake --build "$build" --target qv_ui_screenshot
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 640x480x24 -dpi 96" \
  "$build/tests/ui/qv_ui_screenshot" "$out"
echo "$out/main_dialog.png"
echo "$out/about_box.png"
