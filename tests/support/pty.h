// A pseudo-terminal standing in for a serial line: the program writes to the device side, and a
// reader collects what arrives on the other side, so a large write never blocks the program on a
// full terminal buffer. On Linux the test makes its own; under Wine the test runner
// (wine_run.py) makes one in raw mode, maps the COM ports to it and collects into a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qv::test {

class Pty {
 public:
  Pty();  // the device side is left in the terminal's default mode
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& DevicePath() const { return m_devicePath; }
  // Waits until count bytes arrived or the timeout passed, then takes up to count of them.
  std::vector<std::uint8_t> Read(std::size_t count,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Takes everything that arrives until nothing more came for the quiet period.
  std::vector<std::uint8_t> Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(50));
  // Sends the bytes to the program, as the line's far end (a device answering) does.
  void Write(const std::vector<std::uint8_t>& bytes);
  // The number of bytes arrived and not taken yet.
  std::size_t Available();
  // Stops and restarts reading the line, as a far end that takes nothing (or a held flow control)
  // would: once the terminal's buffers are full, writes to the device wait.
  void Pause();
  void Resume();
  // Reads the line as slowly as the far end of a 9600-baud line takes it, 960 bytes a second, until
  // Resume (Linux: the Wine runner's line keeps no pace).
  void ReadSlowly();
  // (POSIX) Another program's hold on the line: the terminal made exclusive (TIOCEXCL), as a
  // program that holds it makes it; and whether it still is, nothing where the system cannot
  // tell (qemu's user mode).
  void MakeExclusive();
  std::optional<bool> Exclusive() const;

 private:
  struct Line;  // the platform's side of the line

  std::string m_devicePath;
  std::unique_ptr<Line> m_line;
};

// A temporary XDG_CONFIG_HOME whose device map names COM number `com` as `target`; restores the
// environment when it goes. Under Wine the test runner has mapped the ports already: nothing to do.
class DeviceMap {
 public:
  DeviceMap(unsigned com, const std::string& target);
  ~DeviceMap();
  DeviceMap(const DeviceMap&) = delete;
  DeviceMap& operator=(const DeviceMap&) = delete;
  std::string Root() const { return m_root.Path().string(); }

 private:
  TempDir m_root{"qv-config-"};
  std::string m_savedConfig;
  bool m_hadConfig = false;
};

}  // namespace qv::test
