// COM device (POSIX terminals).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "platform/comdev.h"

namespace qv::comdev {
namespace {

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

}  // namespace

struct Device::SavedLine {
  termios settings;
};

std::string ResolveDevicePath(const std::string& name) {
  const long number = ComNumber(name);
  if (number <= 0) return {};
  if (const std::string map = DeviceMapDirectory(); !map.empty()) {
    std::string mapped = map + "/com" + std::to_string(number);
    struct stat entry {};
    if (::lstat(mapped.c_str(), &entry) == 0) return mapped;
  }
  return "/dev/ttyS" + std::to_string(number - 1);
}

Device::Device(const std::string& name) {
  IgnoreBrokenPipes();
  const std::string path = ResolveDevicePath(name);
  if (path.empty()) {
    m_error = ENOENT;
    return;
  }
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) {
    m_error = errno;
    return;
  }
  if (!S_ISCHR(target.st_mode)) {
    m_error = ENODEV;
    return;
  }
  // Non-blocking only while opening, so a modem line without carrier cannot hang the open.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    m_error = errno;
    return;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
    m_error = ENODEV;
    ::close(fd);
    return;
  }
  // Exclusive, as a COM port is: flock stops cooperating programs, TIOCEXCL other opens of a tty.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    m_error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return;
  }
  m_fd = fd;
  if (::isatty(fd)) {
    ::ioctl(fd, TIOCEXCL);
    // A COM port passes bytes as they are; a terminal turns "\n" into "\r\n" and echoes. Make the
    // byte path transparent and leave speed, framing and flow control as they are.
    termios settings {};
    if (::tcgetattr(fd, &settings) == 0) {
      m_savedLine = std::make_unique<SavedLine>(SavedLine{settings});
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      ::tcsetattr(fd, TCSANOW, &settings);
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

Device::~Device() { Close(); }

void Device::Close() {
  if (m_fd < 0) return;
  if (m_savedLine) ::tcsetattr(m_fd, TCSANOW, &m_savedLine->settings);
  // On a pseudo-terminal the exclusive flag would outlive us.
  if (::isatty(m_fd)) ::ioctl(m_fd, TIOCNXCL);
  ::close(m_fd);
  m_fd = -1;
  m_savedLine.reset();
}

bool Device::Write(const std::uint8_t* data, std::uint32_t length) {
  if (g_writeObserver != nullptr && !g_writeObserver(data, length)) return false;
  std::uint32_t sent = 0;
  while (sent < length) {
    const ssize_t written = ::write(m_fd, data + sent, length - sent);
    if (written >= 0) {
      sent += static_cast<std::uint32_t>(written);
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

void testing::SetWriteObserver(WriteObserver observer) { g_writeObserver = observer; }

}  // namespace qv::comdev
