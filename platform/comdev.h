// The COM device: "COMn:" resolved through the platform's device map, opened exclusively for writing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/line.h"

namespace qv::comdev {

// Asked while a write waits for the device to take more bytes (a line that does not drain):
// true keeps waiting, false abandons the rest of the write.
using KeepWaiting = std::function<bool()>;

// An open COM device; closing restores the line as it was found.
class Device {
 public:
  // Opens the device named like "COM2:". On failure the device is not open, Error() holds the
  // system's error code (POSIX: 2 no such device, 16 held by another program, 19 not a device...;
  // Windows: GetLastError(), 2 no such port, 5 held by another program) and Detail() says which
  // file the name led to, where the platform tells, the system's words for the error and, where
  // the program can tell, what to do about it.
  // POSIX also takes an absolute path, which names the device itself.
  explicit Device(const std::string& name);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool IsOpen() const { return m_line != nullptr; }
  void Close();
  // Opens the same name again after Close, looked up anew (a device unplugged and plugged back
  // in); true when open. Error() and Detail() then tell as for the first open.
  bool Reopen();
  // Puts speed, framing and flow control on the open line until it is closed, which restores the
  // settings found at open: 0, or the system's error code.
  int Configure(const line::Settings& settings);
  // True when the last write failed because the device went away (an adapter unplugged, the far
  // end of a pseudo-terminal closed), not for a line that merely stalls.
  bool LineGone() const { return m_lineGone; }
  // True when the open line has hung up (an adapter unplugged, the far end of a pseudo-terminal
  // closed), asked without writing; false where the platform cannot tell (Windows).
  bool HungUp() const;
  // What wait::ForDatagram watches for the line hanging up: -1 when closed, or where the
  // platform cannot tell.
  std::intptr_t HangUpHandle() const;
  int Error() const { return m_error; }
  const std::string& Detail() const { return m_detail; }
  // Sends all length bytes, in order; interrupted and partial writes continue. While the device
  // takes no more, keepWaiting (when given) is asked between short waits; when it answers false,
  // the rest is abandoned, what the line still holds is discarded and the write fails. Without it
  // the write waits as long as the device needs. False on a real error or an abandoned write.
  bool Write(const std::uint8_t* data, std::uint32_t length, const KeepWaiting& keepWaiting = {});

 private:
  // What the platform keeps for an open line: its descriptor and the terminal settings found at
  // open (POSIX), its handle and the event an overlapped write waits on (Windows).
  struct Line;

  int Open(const std::string& path);  // 0, or the system's error code
  void OpenNamed();                   // resolves m_name and opens it, setting the error and detail

  std::string m_name;
  int m_error = 0;
  bool m_lineGone = false;
  std::string m_detail;
  std::unique_ptr<Line> m_line;  // null when the device is not open
};

namespace testing {
// Called before each write with what is about to go out, also for writes of 0 bytes; a false
// answer makes that write fail. Null: off.
using WriteObserver = std::function<bool(const std::uint8_t* data, std::uint32_t length)>;
void SetWriteObserver(WriteObserver observer);
}  // namespace testing

}  // namespace qv::comdev
