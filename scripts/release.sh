#!/usr/bin/env bash
# Makes the release packages of this tree, each in a build directory of its own made afresh under
# build-release/ (RelWithDebInfo, no tests): the Debian package for amd64, the relay's package for
# arm64, and for Windows x86_64 and i686 the zip, the MSI and the debug zip. Copies them into dist/ with SHA256SUMS and lists them.
# The Debian packages carry the version record's number when the commit is tagged v<version>, a
# snapshot's (<version>+git<date>.<hash>) otherwise: tag the release's commit first.
#   scripts/release.sh [--dist DIR] [--no-windows] [--allow-dirty]
#     --dist DIR      put the packages into DIR instead of dist/
#     --no-windows    the Debian package(s) alone
#     --allow-dirty   also from a tree with changes that are not committed
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: scripts/release.sh [--dist DIR] [--no-windows] [--allow-dirty]" >&2
  exit 2
}
dist=$root/dist
windows=true
allow_dirty=false
while [ $# -gt 0 ]; do
  case "$1" in
    --dist) [ $# -ge 2 ] && [ -n "$2" ] || usage; dist=$2; shift 2 ;;
    --no-windows) windows=false; shift ;;
    --allow-dirty) allow_dirty=true; shift ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) usage ;;
  esac
done

# A release is made from what is committed, so that its packages can be made again from the commit.
if ! $allow_dirty && git -C "$root" rev-parse --git-dir >/dev/null 2>&1 &&
   [ -n "$(git -C "$root" status --porcelain --untracked-files=normal)" ]; then
  echo "scripts/release.sh: the tree has changes that are not committed (git status); commit them," \
       "or make the packages anyway with --allow-dirty" >&2
  exit 1
fi

source "$root/scripts/deps.sh"
if $windows; then
  qv_install_packages "${QV_PROGRAM_PACKAGES[@]}" "${QV_RELEASE_PACKAGES[@]}" \
    "${QV_ARM64_PACKAGES[@]}" "${QV_RELEASE_WINDOWS_PACKAGES[@]}"
else
  qv_install_packages "${QV_PROGRAM_PACKAGES[@]}" "${QV_RELEASE_PACKAGES[@]}" \
    "${QV_ARM64_PACKAGES[@]}"
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Builds and packages one configuration: build_packages NAME [cmake options...]
build_packages() {
  local build=$root/build-release/$1
  shift
  echo "scripts/release.sh: building $build (log: $build.log)"
  rm -rf "$build"
  mkdir -p "$root/build-release"
  if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF \
           "${launcher[@]}" "$@" && cmake --build "$build" --target package; } >"$build.log" 2>&1; then
    echo "scripts/release.sh: the build failed; the end of $build.log:" >&2
    tail -n 30 "$build.log" >&2
    exit 1
  fi
}

build_packages linux
made=("$root"/build-release/linux/*.deb)
build_packages relay-arm64 -DQV_RELAY_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake"
made+=("$root"/build-release/relay-arm64/*.deb)
if $windows; then
  for arch in x86_64 i686; do
    build_packages "windows-$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-$arch.cmake"
    made+=("$root/build-release/windows-$arch"/Quorvellin-*-windows-"$arch"*.{zip,msi})
  done
fi

mkdir -p "$dist"
rm -f "$dist"/quorvellin*.deb "$dist"/Quorvellin-*.zip "$dist"/Quorvellin-*.msi "$dist/SHA256SUMS"
cp "${made[@]}" "$dist/"
cd "$dist"
names=()
for file in "${made[@]}"; do names+=("$(basename "$file")"); done
sha256sum "${names[@]}" > SHA256SUMS
echo "scripts/release.sh: made in $dist:"
for name in "${names[@]}" SHA256SUMS; do
  printf '  %-48s %9d bytes\n' "$name" "$(stat -c %s "$name")"
done
