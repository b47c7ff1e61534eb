#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace qv::test {

// The controller side, read by a thread of its own; commands reach the thread through a pipe.
struct Pty::Line {
  void Collect();
  void Tell(char command);

  int m_controller = -1;
  int m_deviceHold = -1;  // keeps the device side alive between the program's opens
  int m_controlPipe[2] = {-1, -1};
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<std::uint8_t> m_bytes;
  std::thread m_reader;
};

Pty::Pty() : m_line(std::make_unique<Line>()) {
  char name[256] = {};
  if (::openpty(&m_line->m_controller, &m_line->m_deviceHold, name, nullptr, nullptr) != 0 ||
      ::pipe2(m_line->m_controlPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("openpty failed");
  m_devicePath = name;
  m_line->m_reader = std::thread([line = m_line.get()] { line->Collect(); });
}

Pty::~Pty() {
  m_line->Tell('x');
  m_line->m_reader.join();
  ::close(m_line->m_controlPipe[0]);
  ::close(m_line->m_controlPipe[1]);
  ::close(m_line->m_deviceHold);
  ::close(m_line->m_controller);
}

void Pty::Line::Tell(char command) {
  if (::write(m_controlPipe[1], &command, 1) != 1) std::terminate();
}

void Pty::MakeExclusive() {
  if (::ioctl(m_line->m_deviceHold, TIOCEXCL) != 0) throw std::runtime_error("TIOCEXCL failed");
}

std::optional<bool> Pty::Exclusive() const {
  int exclusive = 0;
  if (::ioctl(m_line->m_deviceHold, TIOCGEXCL, &exclusive) != 0) return std::nullopt;
  return exclusive != 0;
}

void Pty::Pause() { m_line->Tell('p'); }
void Pty::Resume() { m_line->Tell('r'); }
void Pty::ReadSlowly() { m_line->Tell('s'); }

void Pty::Line::Collect() {
  using Clock = std::chrono::steady_clock;
  // Slowly: a tenth of 960 bytes every tenth of a second.
  constexpr std::size_t kSlowPortion = 96;
  constexpr auto kSlowPeriod = std::chrono::milliseconds(100);
  std::uint8_t buffer[65536];
  char mode = 'r';  // 'r' reading, 'p' paused, 's' reading slowly
  Clock::time_point nextPortion = Clock::now();
  for (;;) {
    int waitMs = -1;
    bool reading = mode == 'r';
    if (mode == 's') {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextPortion - Clock::now());
      reading = left.count() <= 0;
      waitMs = reading ? -1 : static_cast<int>(left.count());
    }
    pollfd wanted[2] = {{m_controlPipe[0], POLLIN, 0}, {m_controller, POLLIN, 0}};
    if (::poll(wanted, reading ? 2 : 1, waitMs) <= 0) continue;
    if (wanted[0].revents != 0) {
      char command = 0;
      if (::read(m_controlPipe[0], &command, 1) != 1 || command == 'x') return;
      mode = command;
      continue;
    }
    const ssize_t got = ::read(m_controller, buffer, mode == 's' ? kSlowPortion : sizeof buffer);
    if (got <= 0) continue;
    nextPortion = Clock::now() + kSlowPeriod;
    std::lock_guard lock(m_mutex);
    m_bytes.insert(m_bytes.end(), buffer, buffer + got);
    m_arrived.notify_all();
  }
}

std::vector<std::uint8_t> Pty::Read(std::size_t count, std::chrono::milliseconds timeout) {
  Line& line = *m_line;
  std::unique_lock lock(line.m_mutex);
  line.m_arrived.wait_for(lock, timeout, [&] { return line.m_bytes.size() >= count; });
  const auto end =
      line.m_bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, line.m_bytes.size()));
  std::vector<std::uint8_t> taken(line.m_bytes.begin(), end);
  line.m_bytes.erase(line.m_bytes.begin(), end);
  return taken;
}

std::vector<std::uint8_t> Pty::Drain(std::chrono::milliseconds quiet) {
  Line& line = *m_line;
  std::unique_lock lock(line.m_mutex);
  std::size_t seen = line.m_bytes.size();
  while (line.m_arrived.wait_for(lock, quiet, [&] { return line.m_bytes.size() != seen; }))
    seen = line.m_bytes.size();
  return std::exchange(line.m_bytes, {});
}

std::size_t Pty::Available() {
  std::lock_guard lock(m_line->m_mutex);
  return m_line->m_bytes.size();
}

DeviceMap::DeviceMap(unsigned com, const std::string& target) {
  const std::filesystem::path map = m_root.Path() / "quorvellin/dosdevices";
  std::filesystem::create_directories(map);
  std::filesystem::create_symlink(target, map / ("com" + std::to_string(com)));
  if (const char* saved = std::getenv("XDG_CONFIG_HOME")) {
    m_hadConfig = true;
    m_savedConfig = saved;
  }
  ::setenv("XDG_CONFIG_HOME", Root().c_str(), 1);
}

DeviceMap::~DeviceMap() {
  if (m_hadConfig) {
    ::setenv("XDG_CONFIG_HOME", m_savedConfig.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace qv::test
