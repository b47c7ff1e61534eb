#!/bin/sh
# The relay's own package, as CPack makes it in a build of the relay alone: its file name and
# architecture, the files a gateway needs, a program and example converters built for that
# architecture, and no error from lintian.
#   relay_package_test.sh <cpack> <build dir> <version> <Debian architecture> <word of file(1)>
set -u
cpack=$1 build=$2 version=$3 arch=$4 machine=$5
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb="$work/quorvellin-relay_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  echo "no $(basename "$deb"); cpack made:" $(ls "$work")
  exit 1
fi
status=0
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for path in ./usr/bin/quorvellin-relay \
            ./usr/lib/systemd/system/quorvellin-relay@.service \
            ./usr/share/man/man1/quorvellin-relay.1.gz \
            ./usr/share/doc/quorvellin-relay/examples/relay-example.conf \
            ./usr/share/doc/quorvellin-relay/copyright \
            ./usr/share/doc/quorvellin-relay/changelog.gz \
            ./usr/lib/quorvellin/examples/crlf.so \
            ./usr/lib/quorvellin/examples/hex_to_bytes.so; do
  grep -qx "$path" "$work/contents" || { echo "$path is not in the package"; status=1; }
done
programs=$(grep '^\./usr/bin/.' "$work/contents")
[ "$programs" = ./usr/bin/quorvellin-relay ] || { echo "programs other than the relay:" $programs; status=1; }
field=$(dpkg-deb -f "$deb" Architecture)
[ "$field" = "$arch" ] || { echo "Architecture: $field, not $arch"; status=1; }
dpkg-deb -x "$deb" "$work/root"
for program in usr/bin/quorvellin-relay usr/lib/quorvellin/examples/crlf.so \
               usr/lib/quorvellin/examples/hex_to_bytes.so; do
  kind=$(file -b "$work/root/$program")
  case "$kind" in
    *"$machine"*", stripped"*) ;;
    *) echo "/$program is not stripped and built for $machine: $kind"; status=1 ;;
  esac
done
# Errors only: the warnings that remain are listed in docs/relay.md.
if ! lintian --fail-on error "$deb" >"$work/lintian" 2>&1; then
  echo "lintian found errors:"; cat "$work/lintian"; status=1
fi
[ $status -ne 0 ] && cat "$work/contents"
exit $status
