# The Debian packages that Quorvellin's scripts need, in groups; sourced by ./run, ./test,
# scripts/release.sh and bench/run_relay_bench.sh. Only packages that are missing are installed, so
# a machine that has them all stays offline.

# Building and running the program; CLI11 (header-only) for quorvellin-relay's command line.
QV_PROGRAM_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libxcb1-dev fonts-liberation2
  libcli11-dev
)
# The demo (./run --demo): a virtual display, a session bus with the accessibility stack that
# drives the window, and PIL for the screenshot.
QV_DEMO_PACKAGES=(
  xvfb dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0 python3-pil
)
# The tests and the benchmarks on top: GoogleTest, Google Benchmark, Xlib with XTEST for the test
# driver's typing and clicking, the end-to-end tests' input, a window manager for the desktop tests,
# the desktop's xdg-open that F1's tests hand the help to,
# the desktop files' validators, clang's libFuzzer, the formatter that checks the sources' layout,
# what the Debian package is built and checked with (lintian), the readers of the relay's
# service unit and manual page, ip for the network namespaces of the relay's multicast tests, and
# promtool (in prometheus), which reads the relay's metrics file.
QV_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev libxtst-dev
  socat xdotool xauth openbox xdg-utils
  ser2net
  desktop-file-utils appstream
  clang libclang-rt-14-dev clang-format
  dpkg-dev file lintian
  systemd groff-base man-db
  iproute2
  prometheus
)

# The Windows builds and their tests: the mingw-w64 cross compilers (POSIX threads), Wine to run
# the 64-bit tests with its own fonts (the dialogs' MS Sans Serif), GoogleTest's sources to build it
# for Windows, and the MSI's tools (wixl writes it, msitools reads and amends it).
QV_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 fonts-wine googletest python3
  wixl msitools
)

# quorvellin-relay for arm64 (a Raspberry Pi) and its tests: the cross compiler, qemu-user to run
# them here, GoogleTest's sources to build it for arm64.
QV_ARM64_PACKAGES=(
  g++-aarch64-linux-gnu qemu-user-static googletest
)

# A release (scripts/release.sh) on top of the program's: what the Debian package is made with,
# and for the Windows packages the cross compilers and the MSI's tools.
QV_RELEASE_PACKAGES=(dpkg-dev file)
QV_RELEASE_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wixl msitools)

# Installs the packages named, of those that are missing.
qv_install_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Installs every group, and the packages named.
qv_install_deps() {
  qv_install_packages "${QV_PROGRAM_PACKAGES[@]}" "${QV_DEMO_PACKAGES[@]}" "${QV_TEST_PACKAGES[@]}" "$@"
}
