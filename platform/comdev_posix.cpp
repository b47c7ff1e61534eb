// COM device (POSIX terminals).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/comdev.h"

namespace qv::comdev {
namespace {

// How long one wait for a device that takes no more bytes lasts before keepWaiting is asked again.
constexpr int kWaitSliceMs = 5;

testing::WriteObserver g_writeObserver = nullptr;

// "COMn:" → n, or 0 when the name is not of that form or the number is not positive.
long ComNumber(const std::string& name) {
  if (name.size() < 5 || name.compare(0, 3, "COM") != 0 || name.back() != ':') return 0;
  const std::string digits = name.substr(3, name.size() - 4);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  errno = 0;
  const long number = std::strtol(digits.c_str(), nullptr, 10);
  return errno == 0 ? number : 0;
}

std::string DeviceMapDirectory() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0')
    return std::string(config) + "/quorvellin/dosdevices";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.config/quorvellin/dosdevices";
  return {};
}

// A write to a device whose far end went away must come back as an error, not end the program.
void IgnoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// "COM2: /dev/ttyS1: No such file or directory"; a map entry shows where it points.
std::string DescribeError(const std::string& name, const Resolved& resolved, int error) {
  std::string detail = name.substr(0, name.size() - (name.ends_with(':') ? 1 : 0)) + ": ";
  if (!resolved.mapEntry.empty()) {
    detail += resolved.mapEntry;
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink(resolved.mapEntry.c_str(), target.data(), target.size() - 1);
    if (length > 0) detail += " -> " + std::string(target.data(), static_cast<std::size_t>(length));
  } else if (!resolved.path.empty() && resolved.path != name) {
    detail += resolved.path;
  }
  if (detail.back() != ' ') detail += ": ";
  return detail + std::strerror(error);
}

// The line settings to put back if the program dies by a signal while it holds a terminal. One
// device at a time holds a line in the program; the handler reads these without locking.
volatile sig_atomic_t g_crashFd = -1;
termios g_crashSettings{};

void RestoreLineAndDie(int signal) {
  if (g_crashFd >= 0) {
    ::tcsetattr(g_crashFd, TCSANOW, &g_crashSettings);
    ::ioctl(g_crashFd, TIOCNXCL);
  }
  // SA_RESETHAND put the default action back, so the process dies of the signal it got.
  ::raise(signal);
}

// A converter runs inside the program and can crash it; the line must not stay without its own
// settings. Handlers installed by others (a sanitizer's) are left in place.
void RestoreLineOnCrash() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = RestoreLineAndDie;
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      sigemptyset(&action.sa_mask);
      ::sigaction(signal, &action, nullptr);
    }
  });
}

}  // namespace

struct Device::Line {
  termios settings;
};

Resolved ResolveDevice(const std::string& name) {
  if (name.starts_with('/')) return {name, {}, 0};
  const long number = ComNumber(name);
  if (number <= 0) return {{}, {}, ENOENT};
  if (const std::string map = DeviceMapDirectory(); !map.empty()) {
    std::string mapped = map + "/com" + std::to_string(number);
    struct stat entry {};
    if (::lstat(mapped.c_str(), &entry) == 0) return {mapped, mapped, 0};
    // Only a missing entry means "not mapped"; a map that cannot be read must not reroute the
    // datagrams to another port.
    if (errno != ENOENT) return {{}, mapped, errno};
  }
  return {"/dev/ttyS" + std::to_string(number - 1), {}, 0};
}

Device::Device(const std::string& name) : m_name(name) {
  IgnoreBrokenPipes();
  OpenNamed();
}

void Device::OpenNamed() {
  const Resolved resolved = ResolveDevice(m_name);
  m_error = resolved.error != 0 ? resolved.error : Open(resolved.path);
  m_detail = m_error != 0 ? DescribeError(m_name, resolved, m_error) : std::string();
  m_lineGone = false;
}

bool Device::Reopen() {
  if (!IsOpen()) OpenNamed();
  return IsOpen();
}

int Device::Configure(const line::Settings& settings) {
  if (!IsOpen()) return EBADF;
  return line::Apply(m_handle, settings);
}

int Device::Open(const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return errno;
  if (!S_ISCHR(target.st_mode)) return ENODEV;
  // Non-blocking, so a modem line without carrier cannot hang the open, and a line that does not
  // drain cannot hang a write.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
    ::close(fd);
    return ENODEV;
  }
  // Exclusive, as a COM port is: flock stops cooperating programs, TIOCEXCL other opens of a tty.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return error;
  }
  m_handle = fd;
  if (::isatty(fd)) {
    ::ioctl(fd, TIOCEXCL);
    // A COM port passes bytes as they are; a terminal turns "\n" into "\r\n" and echoes. Make the
    // byte path transparent and leave speed, framing and flow control as they are.
    termios settings {};
    if (::tcgetattr(fd, &settings) == 0) {
      m_line = std::make_unique<Line>(Line{settings});
      RestoreLineOnCrash();
      g_crashSettings = settings;
      g_crashFd = fd;
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      ::tcsetattr(fd, TCSANOW, &settings);
    }
  }
  return 0;
}

Device::~Device() { Close(); }

void Device::Close() {
  if (m_handle < 0) return;
  if (g_crashFd == m_handle) g_crashFd = -1;
  if (m_line) ::tcsetattr(m_handle, TCSANOW, &m_line->settings);
  // On a pseudo-terminal the exclusive flag would outlive us.
  if (::isatty(m_handle)) ::ioctl(m_handle, TIOCNXCL);
  ::close(m_handle);
  m_handle = -1;
  m_line.reset();
}

bool Device::Write(const std::uint8_t* data, std::uint32_t length, const KeepWaiting& keepWaiting) {
  if (g_writeObserver != nullptr && !g_writeObserver(data, length)) return false;
  if (!IsOpen()) return false;
  std::uint32_t sent = 0;
  while (sent < length) {
    const ssize_t written = ::write(m_handle, data + sent, length - sent);
    if (written >= 0) {
      sent += static_cast<std::uint32_t>(written);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      m_lineGone = errno == EIO || errno == ENXIO || errno == ENODEV;
      return false;
    }
    // The line takes no more for now: a slow line is no failure, so there is no time-out.
    if (keepWaiting && !keepWaiting()) {
      // Whatever the stalled line still holds would otherwise make closing it wait for the drain.
      ::tcflush(m_handle, TCOFLUSH);
      return false;
    }
    pollfd ready{m_handle, POLLOUT, 0};
    ::poll(&ready, 1, keepWaiting ? kWaitSliceMs : -1);
  }
  return true;
}

void testing::SetWriteObserver(WriteObserver observer) { g_writeObserver = observer; }

}  // namespace qv::comdev
