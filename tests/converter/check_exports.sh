#!/usr/bin/env bash
# Checks that each converter DLL exports exactly the entries named, undecorated.
#   check_exports.sh OBJDUMP DLL "ENTRY..." [DLL "ENTRY..."]...
set -euo pipefail
objdump=$1
shift
status=0
while [ $# -ge 2 ]; do
  dll=$1 expected=$(tr ' ' '\n' <<<"$2" | sort | xargs)
  shift 2
  exported=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
             awk '/\[ *[0-9]+\]/ {print $NF}' | sort | xargs)
  if [ "$exported" = "$expected" ]; then
    echo "$(basename "$dll"): $exported"
  else
    echo "$(basename "$dll") exports \"$exported\", not \"$expected\"" >&2
    status=1
  fi
done
exit $status
