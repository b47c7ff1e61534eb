// COM device (POSIX terminals).
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/com_names.h"
#include "platform/comdev.h"
#include "platform/held_lines.h"
#include "platform/observer.h"

namespace qv::comdev {
namespace {

// How long one wait for a device that takes no more bytes lasts before keepWaiting is asked again.
constexpr int kWaitSliceMs = 5;

Observer<bool(const std::uint8_t*, std::uint32_t)> g_writeObserver;

// A write to a device whose far end went away must come back as an error, not end the program.
void IgnoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// A user's or a group's name, or its number when the system has no name for it.
std::string UserName(uid_t uid) {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::to_string(uid);
  }
  return found->pw_name;
}

std::string GroupName(gid_t gid) {
  std::array<char, 4096> buffer{};
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::to_string(gid);
  }
  return found->gr_name;
}

// Whether the process has the group, as its own or as one of its supplementary groups.
bool HasGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Who a device that refused the user belongs to: its owner, its group, and whether the user is in
// that group.
void FindOwners(const std::string& path, OpenFailure& failure) {
  struct stat device {};
  if (::stat(path.c_str(), &device) != 0) return;
  failure.owner = UserName(device.st_uid);
  failure.group = GroupName(device.st_gid);
  failure.inGroup = HasGroup(device.st_gid);
}

OpenFailure::Cause CauseOf(int error) {
  switch (error) {
    case ENOENT: return OpenFailure::Cause::Missing;
    case EACCES: return OpenFailure::Cause::Denied;
    case EBUSY: return OpenFailure::Cause::Busy;
    default: return OpenFailure::Cause::Other;
  }
}

// What the path is when it is there and no character device.
OpenFailure::Node NodeOf(const std::string& path) {
  struct stat found {};
  if (path.empty() || ::stat(path.c_str(), &found) != 0 || S_ISCHR(found.st_mode)) {
    return OpenFailure::Node::Device;
  }
  if (S_ISREG(found.st_mode)) return OpenFailure::Node::RegularFile;
  if (S_ISDIR(found.st_mode)) return OpenFailure::Node::Folder;
  return OpenFailure::Node::Other;
}

// What a failed open found on the way: where the name led, where its map entry points, who the
// device belongs to, the map entry that would give an unmapped number a device.
OpenFailure Failed(const std::string& name, const Resolved& resolved, int error) {
  OpenFailure failure;
  failure.error = error;
  failure.cause = CauseOf(error);
  failure.systemText = std::strerror(error);
  failure.name = name;
  failure.path = resolved.path;
  failure.mapEntry = resolved.mapEntry;
  if (!resolved.mapEntry.empty()) {
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink(resolved.mapEntry.c_str(), target.data(), target.size() - 1);
    if (length > 0) failure.mapTarget.assign(target.data(), static_cast<std::size_t>(length));
  }
  failure.mapUnreadable = resolved.error != 0 && !resolved.mapEntry.empty();
  if (failure.cause == OpenFailure::Cause::Denied) FindOwners(resolved.path, failure);
  failure.numberZero = resolved.numberZero;
  failure.node = NodeOf(resolved.path);
  failure.entryToMake = resolved.entryToMake;
  if (!failure.entryToMake.empty()) {
    const std::string map = failure.entryToMake.substr(0, failure.entryToMake.rfind('/'));
    struct stat existing {};
    failure.mapFolderExists = ::stat(map.c_str(), &existing) == 0;
  }
  return failure;
}

// Whether another opener made the terminal exclusive. A system that cannot tell (qemu's user
// mode does not pass TIOCGEXCL on) counts as not.
bool AlreadyExclusive(int fd) {
  int exclusive = 0;
  return ::isatty(fd) && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

}  // namespace

struct Device::Line {
  int fd;
  std::optional<termios> settings;  // a terminal's, to restore at close
};

Device::Device(const std::string& name, const std::string& mapFolder, Access access)
    : m_name(name), m_mapFolder(mapFolder), m_access(access) {
  IgnoreBrokenPipes();
  OpenNamed();
}

void Device::OpenNamed() {
  const Resolved resolved = ResolveDevice(m_name, m_mapFolder);
  const int error = resolved.error != 0 ? resolved.error : Open(resolved.path);
  m_failure = error != 0 ? Failed(m_name, resolved, error) : OpenFailure{};
  if (error != 0) m_path.clear();
  m_lineGone = false;
}

bool Device::Reopen() {
  if (!IsOpen()) OpenNamed();
  return IsOpen();
}

bool Device::HungUp() const {
  if (!m_line) return false;
  pollfd line{m_line->fd, 0, 0};
  return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR)) != 0;
}

std::intptr_t Device::HangUpHandle() const { return m_line ? m_line->fd : -1; }

std::intptr_t Device::ReadHandle() const {
  return m_line && m_access == Access::ReadWrite ? m_line->fd : -1;
}

int Device::Configure(const line::Settings& settings) {
  if (!IsOpen()) return EBADF;
  return line::Apply(m_line->fd, settings);
}

int Device::Open(const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return errno;
  if (!S_ISCHR(target.st_mode)) return ENODEV;
  // Non-blocking, so a modem line without carrier cannot hang the open, and a line that does not
  // drain cannot hang a write.
  const int mode = m_access == Access::ReadWrite ? O_RDWR : O_WRONLY;
  const int fd = ::open(path.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
  // Root's open passes another program's TIOCEXCL: such a line is held all the same. Closed
  // without TIOCNXCL, which would take the holder's flag away.
  if (AlreadyExclusive(fd)) {
    ::close(fd);
    return EBUSY;
  }
  m_line = std::make_unique<Line>(Line{fd, std::nullopt});
  std::array<char, PATH_MAX> real{};
  m_path = ::realpath(path.c_str(), real.data()) != nullptr ? real.data() : path;
  if (::isatty(fd)) {
    ::ioctl(fd, TIOCEXCL);
    // A COM port passes bytes as they are; a terminal turns "\n" into "\r\n" and echoes. Make the
    // byte path transparent and leave speed, framing and flow control as they are.
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
      m_line->settings = settings;
      held_lines::Hold(fd, settings);
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      // The bytes read come as the far end sent them: no "\r" turned into "\n", no eighth bit
      // stripped, no XON/XOFF taken for flow control (a binary frame holds them; --line's
      // xonxoff puts it back), each byte handed over as it arrives.
      if (m_access == Access::ReadWrite) {
        settings.c_iflag &=
            ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | IXON | IXOFF | IXANY);
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
      }
      ::tcsetattr(fd, TCSANOW, &settings);
    }
  }
  return 0;
}

Device::~Device() { Close(); }

void Device::Close() {
  if (!m_line) return;
  const int fd = m_line->fd;
  if (m_line->settings) ::tcsetattr(fd, TCSANOW, &*m_line->settings);
  // On a pseudo-terminal the exclusive flag would outlive us.
  if (::isatty(fd)) ::ioctl(fd, TIOCNXCL);
  // Released only now, and before the descriptor can be reused: a signal meanwhile restores the
  // line once more, which does no harm.
  held_lines::Release(fd);
  ::close(fd);
  m_line.reset();
}

bool Device::Write(const std::uint8_t* data, std::uint32_t length, const KeepWaiting& keepWaiting) {
  m_writeError = 0;
  if (!g_writeObserver.Ask(true, data, length)) return false;
  if (!m_line) return false;
  const int fd = m_line->fd;
  std::uint32_t sent = 0;
  // One write also for no bytes, as the device sees every datagram.
  do {
    const ssize_t written = ::write(fd, data + sent, length - sent);
    if (written >= 0) {
      sent += static_cast<std::uint32_t>(written);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      m_writeError = errno;
      m_lineGone = errno == EIO || errno == ENXIO || errno == ENODEV;
      return false;
    }
    // The line takes no more for now: a slow line is no failure, so there is no time-out.
    if (keepWaiting && !keepWaiting()) {
      // Whatever the stalled line still holds would otherwise make closing it wait for the drain.
      ::tcflush(fd, TCOFLUSH);
      return false;
    }
    pollfd ready{fd, POLLOUT, 0};
    ::poll(&ready, 1, keepWaiting ? kWaitSliceMs : -1);
  } while (sent < length);
  return true;
}

std::int32_t Device::Read(std::uint8_t* buffer, std::uint32_t size) {
  if (!m_line) return -1;
  for (;;) {
    const ssize_t got = ::read(m_line->fd, buffer, size);
    if (got >= 0) return static_cast<std::int32_t>(got);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    m_lineGone = errno == EIO || errno == ENXIO || errno == ENODEV;
    return -1;
  }
}

void testing::SetWriteObserver(WriteObserver observer) { g_writeObserver.Set(std::move(observer)); }

}  // namespace qv::comdev
