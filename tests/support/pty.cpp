#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qv::test {

Pty::Pty() {
  char name[256] = {};
  if (::openpty(&m_controller, &m_deviceHold, name, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  m_devicePath = name;
}

Pty::~Pty() {
  ::close(m_deviceHold);
  ::close(m_controller);
}

std::vector<std::uint8_t> Pty::Read(std::size_t count, std::chrono::milliseconds timeout) {
  std::vector<std::uint8_t> bytes;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::uint8_t buffer[65536];
  while (bytes.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wanted{m_controller, POLLIN, 0};
    if (::poll(&wanted, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = ::read(m_controller, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

std::vector<std::uint8_t> Pty::Drain(std::chrono::milliseconds quiet) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  pollfd wanted{m_controller, POLLIN, 0};
  while (::poll(&wanted, 1, static_cast<int>(quiet.count())) > 0) {
    const ssize_t got = ::read(m_controller, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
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
