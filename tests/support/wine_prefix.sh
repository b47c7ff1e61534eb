#!/usr/bin/env bash
# The throw-away Wine prefix the Windows tests run in, one per test run.
#   wine_prefix.sh create FILE   makes a prefix in a fresh temporary folder, names it in FILE
#   wine_prefix.sh remove FILE   stops its wineserver and removes it
set -euo pipefail
wine_dir=/usr/lib/wine
export WINEDEBUG=-all
# No Mono or Gecko installer prompts: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
case "$1" in
  create)
    prefix=$(mktemp -d /tmp/qv-wine-XXXXXX)
    # The server stays up for the whole run, apart from every test's output, and is spared a
    # start for each test program.
    WINEPREFIX=$prefix "$wine_dir/wineserver" -p </dev/null >/dev/null 2>&1
    # Wine's services started here live as long as the server: they must not hold this test's
    # output open, or the test would not end.
    WINEPREFIX=$prefix "$wine_dir/wine64" wineboot -i </dev/null >"$prefix/wineboot.log" 2>&1 ||
      { cat "$prefix/wineboot.log" >&2; exit 1; }
    # Making the prefix leaves two service control managers in it, each answering some callers
    # with a table of its own: the server started afresh, and one program started here to start
    # the one, with Wine's services, away from the tests' output.
    WINEPREFIX=$prefix "$wine_dir/wineserver" -k
    WINEPREFIX=$prefix "$wine_dir/wineserver" -w
    WINEPREFIX=$prefix "$wine_dir/wineserver" -p </dev/null >/dev/null 2>&1
    WINEPREFIX=$prefix "$wine_dir/wine64" cmd /c exit </dev/null >>"$prefix/wineboot.log" 2>&1
    echo "$prefix" > "$2"
    ;;
  remove)
    [ -f "$2" ] || exit 0
    prefix=$(cat "$2")
    WINEPREFIX=$prefix "$wine_dir/wineserver" -k || true
    case "$prefix" in /tmp/qv-wine-*) rm -rf "$prefix" ;; esac
    rm -f "$2"
    ;;
  *) echo "usage: wine_prefix.sh create|remove FILE" >&2; exit 2 ;;
esac
