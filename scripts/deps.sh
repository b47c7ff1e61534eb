# Installs the Debian packages the build, the tests and the program need; sourced by ./run and ./test.
# Only packages that are missing are installed, so a machine that has them all stays offline.

QV_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libxcb1-dev libx11-dev libxtst-dev fonts-liberation2
  socat xvfb xdotool xauth openbox
  desktop-file-utils appstream
  clang libclang-rt-14-dev
  dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0 python3-pil
)

qv_install_deps() {
  local missing=() pkg
  for pkg in "${QV_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
