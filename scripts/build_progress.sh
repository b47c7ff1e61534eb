#!/usr/bin/env bash
# Shows how far a build is from ninja's step counts ("[12/42] Building CXX object ...") and writes
# the build's whole output to the log given as the argument:
#   cmake --build build 2>&1 | scripts/build_progress.sh build/run.log
# On a terminal one line is redrawn as a bar; elsewhere a line is printed every tenth of the way.
set -uo pipefail
log=$1
exec 3>"$log"
width=30
tenths=-1
drawn=false
while IFS= read -r line; do
  printf '%s\n' "$line" >&3
  [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
  step=${BASH_REMATCH[1]}
  total=${BASH_REMATCH[2]}
  if [ -t 1 ]; then
    filled=$((step * width / total))
    bar=$(printf '%*s' "$filled" '' | tr ' ' '#')$(printf '%*s' $((width - filled)) '' | tr ' ' '.')
    printf '\r  building [%s] %d/%d' "$bar" "$step" "$total"
    drawn=true
  elif ((step * 10 / total > tenths)); then
    tenths=$((step * 10 / total))
    echo "  building: step $step of $total"
  fi
done
if $drawn; then echo; fi
