// A pseudo-terminal standing in for a serial line: the program writes to the device side, the test
// reads what arrived from the other side.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

class Pty {
 public:
  Pty();  // the device side is left in the terminal's default mode
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& DevicePath() const { return m_devicePath; }
  // Reads until count bytes arrived or the timeout passed; returns what arrived.
  std::vector<std::uint8_t> Read(std::size_t count,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Everything that arrives within the quiet period.
  std::vector<std::uint8_t> Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(50));

 private:
  int m_controller = -1;
  int m_deviceHold = -1;  // keeps the device side alive between the program's opens
  std::string m_devicePath;
};

// A temporary XDG_CONFIG_HOME whose device map names COM number `com` as `target`; restores the
// environment when it goes.
class DeviceMap {
 public:
  DeviceMap(unsigned com, const std::string& target);
  ~DeviceMap();
  DeviceMap(const DeviceMap&) = delete;
  DeviceMap& operator=(const DeviceMap&) = delete;
  const std::string& Root() const { return m_root; }

 private:
  std::string m_root;
  std::string m_savedConfig;
  bool m_hadConfig = false;
};

}  // namespace qv::test
