/*
 * Connects the tests to a pseudo-terminal whose reader thread gathers incoming bytes while the
 * test thread takes them out. Both sides meet in Line, where one mutex guards the buffer and a
 * condition variable announces each arrival. Commands such as Pause() go straight to the reader.
 * DeviceMap separately points XDG_CONFIG_HOME at a temporary folder holding a link for one COM
 * port.
 */
#include "tests/support/pty.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <span>
#include <stdexcept>
#include <utility>

#include "tests/support/pty_reader.h"

namespace qv::test {

// What the reader collected, until the test takes it.
struct Pty::Line {
  void Keep(std::span<const std::uint8_t> got) {
    std::lock_guard lock(m_mutex);
    m_bytes.insert(m_bytes.end(), got.begin(), got.end());
    m_arrived.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<std::uint8_t> m_bytes;
  // Last, so that it stops before what it collects into goes.
  PtyReader m_reader{{.raw = false, .readSize = 65536}, [this](auto got) { Keep(got); }};
};

Pty::Pty() : m_line(std::make_unique<Line>()) { m_devicePath = m_line->m_reader.DevicePath(); }

Pty::~Pty() = default;

void Pty::MakeExclusive() {
  if (::ioctl(m_line->m_reader.DeviceHold(), TIOCEXCL) != 0)
    throw std::runtime_error("TIOCEXCL failed");
}

std::optional<bool> Pty::Exclusive() const {
  int exclusive = 0;
  if (::ioctl(m_line->m_reader.DeviceHold(), TIOCGEXCL, &exclusive) != 0) return std::nullopt;
  return exclusive != 0;
}

void Pty::Write(const std::vector<std::uint8_t>& bytes) { m_line->m_reader.Write(bytes); }

void Pty::Pause() { m_line->m_reader.Pause(); }
void Pty::Resume() { m_line->m_reader.Resume(); }
void Pty::ReadSlowly() { m_line->m_reader.ReadSlowly(); }

std::vector<std::uint8_t> Pty::Read(std::size_t count, std::chrono::milliseconds timeout) {
  Line& line = *m_line;
  std::unique_lock lock(line.m_mutex);
  line.m_arrived.wait_for(lock, timeout, [&] { return line.m_bytes.size() >= count; });
  // After a timeout fewer bytes may be there: asked for 10 with 4 arrived, Read() takes those 4;
  // with 12 arrived, it takes 10 and leaves 2 for the next call.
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
  // Each arrival starts the quiet period again, so Drain() ends only after a full period without a
  // change in size; a steady sender keeps it waiting.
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
  // The value is copied because the setenv below may invalidate the pointer getenv returned; the
  // flag tells an empty value from an unset one.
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
