#!/bin/sh
# Purges the package that the package test installed, when the test could not do it itself (it
# crashed or ran out of time): only while the test's marker file says it installed it, so that a
# package installed by anyone else stays. Waits up to two minutes for dpkg's lock.
#   cleanup.sh <marker file> <converter placed by the test>
marker=$1
[ -e "$marker" ] || exit 0
rm -f "$2"
tries=0
until dpkg --purge quorvellin >/dev/null; do
  tries=$((tries + 1))
  [ "$tries" -lt 120 ] || exit 1
  sleep 1
done
rm -f "$marker"
