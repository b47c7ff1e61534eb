#!/usr/bin/env bash
# The demonstration that ./run --demo starts (and ./run without a display); see scripts/demo.py.
#   scripts/demo.sh [build directory] [screenshot file]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
# Debian's python3 has the AT-SPI bindings (python3-gi, gir1.2-atspi-2.0) and PIL.
exec env PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$root/scripts/demo.py" \
  --program "$build/shell/Quorvellin" --screenshot "${2:-$build/demo.png}"
