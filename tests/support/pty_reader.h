// A pseudo-terminal with a reader on its controller side (POSIX), under both the tests' serial line
// (pty.h) and the relay benchmark's: the device side for the program to open, held open so the
// line stays up between the program's opens, and a thread that hands over every read as it returns,
// so a large write never blocks the program on a full terminal buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fd.h"

namespace qv::test {

class PtyReader {
 public:
  // Called on the reader's thread with what one read took, at once: a benchmark times it there.
  using Arrived = std::function<void(std::span<const std::uint8_t> bytes)>;
  struct Options {
    bool raw;              // the device side raw; otherwise left in the terminal's default mode
    std::size_t readSize;  // the most one read takes
  };

  // Starts reading; arrived is called until Stop.
  PtyReader(Options options, Arrived arrived);
  ~PtyReader();
  PtyReader(const PtyReader&) = delete;
  PtyReader& operator=(const PtyReader&) = delete;

  const std::string& DevicePath() const { return m_devicePath; }
  // The device side held open, for asking the terminal itself (exclusive use, say).
  int DeviceHold() const { return m_deviceHold.Get(); }
  // Stops and restarts reading, as a far end that takes nothing (or a held flow control) would.
  void Pause();
  void Resume();
  // Reads 960 bytes a second, as the far end of a 9600-baud line takes them, until Resume.
  void ReadSlowly();
  // Writes the bytes into the line, as its far end sends them to the program.
  void Write(std::span<const std::uint8_t> bytes);
  // Ends the reader: arrived is not called once this returns. The destructor does it too.
  void Stop();

 private:
  void Collect();
  void Tell(char command);

  Fd m_controller;
  Fd m_deviceHold;
  Fd m_commandReader;  // the reader's commands, one letter each
  Fd m_commandWriter;
  std::string m_devicePath;
  Arrived m_arrived;
  // The reader's buffer, the object's own rather than its thread's: a test process forked while the
  // reader runs has no reader thread, and its leak check must still find the buffer held.
  std::vector<std::uint8_t> m_buffer;
  std::thread m_reader;
};

}  // namespace qv::test
