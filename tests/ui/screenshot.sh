#!/usr/bin/env bash
# Saves screenshots of dialog templates 102 and 100 as a desktop shows them: the tool starts its
# own virtual X display (Xvfb) with a window manager (openbox) and ends both when it is done.
#   tests/ui/screenshot.sh [build directory] [output directory, docs/ by default]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs}
cmake --build "$build" --target qv_ui_screenshot
mkdir -p "$out"
"$build/tests/ui/qv_ui_screenshot" "$out"
echo "$out/main_dialog.png"
echo "$out/about_box.png"
