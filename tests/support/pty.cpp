#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace qv::test {

Pty::Pty() {
  char name[256] = {};
  if (::openpty(&m_controller, &m_deviceHold, name, nullptr, nullptr) != 0 ||
      ::pipe2(m_controlPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("openpty failed");
  m_devicePath = name;
  m_reader = std::thread([this] { Collect(); });
}

Pty::~Pty() {
  Tell('x');
  m_reader.join();
  ::close(m_controlPipe[0]);
  ::close(m_controlPipe[1]);
  ::close(m_deviceHold);
  ::close(m_controller);
}

void Pty::Tell(char command) {
  if (::write(m_controlPipe[1], &command, 1) != 1) std::terminate();
}

void Pty::Pause() { Tell('p'); }
void Pty::Resume() { Tell('r'); }

void Pty::Collect() {
  std::uint8_t buffer[65536];
  bool reading = true;
  for (;;) {
    pollfd wanted[2] = {{m_controlPipe[0], POLLIN, 0}, {m_controller, POLLIN, 0}};
    if (::poll(wanted, reading ? 2 : 1, -1) < 0) continue;
    if (wanted[0].revents != 0) {
      char command = 0;
      if (::read(m_controlPipe[0], &command, 1) != 1 || command == 'x') return;
      reading = command == 'r';
      continue;
    }
    const ssize_t got = ::read(m_controller, buffer, sizeof buffer);
    if (got <= 0) continue;
    std::lock_guard lock(m_mutex);
    m_bytes.insert(m_bytes.end(), buffer, buffer + got);
    m_arrived.notify_all();
  }
}

std::vector<std::uint8_t> Pty::Read(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  m_arrived.wait_for(lock, timeout, [&] { return m_bytes.size() >= count; });
  const auto end = m_bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, m_bytes.size()));
  std::vector<std::uint8_t> taken(m_bytes.begin(), end);
  m_bytes.erase(m_bytes.begin(), end);
  return taken;
}

std::vector<std::uint8_t> Pty::Drain(std::chrono::milliseconds quiet) {
  std::unique_lock lock(m_mutex);
  std::size_t seen = m_bytes.size();
  while (m_arrived.wait_for(lock, quiet, [&] { return m_bytes.size() != seen; }))
    seen = m_bytes.size();
  return std::exchange(m_bytes, {});
}

std::size_t Pty::Available() {
  std::lock_guard lock(m_mutex);
  return m_bytes.size();
}

DeviceMap::DeviceMap(unsigned com, const std::string& target) {
  char pattern[] = "/tmp/qv-config-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_root = pattern;
  const std::filesystem::path map = m_root + "/quorvellin/dosdevices";
  std::filesystem::create_directories(map);
  std::filesystem::create_symlink(target, map / ("com" + std::to_string(com)));
  if (const char* saved = std::getenv("XDG_CONFIG_HOME")) {
    m_hadConfig = true;
    m_savedConfig = saved;
  }
  ::setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
}

DeviceMap::~DeviceMap() {
  if (m_hadConfig) {
    ::setenv("XDG_CONFIG_HOME", m_savedConfig.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  std::error_code ignored;
  std::filesystem::remove_all(m_root, ignored);
}

}  // namespace qv::test
