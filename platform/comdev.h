// The COM device: "COMn:" resolved through the platform's device map, opened exclusively for
// writing, or for reading and writing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/line.h"

namespace qv::comdev {

// Asked while a write waits for the device to take more bytes (a line that does not drain):
// true keeps waiting, false abandons the rest of the write.
using KeepWaiting = std::function<bool()>;

// What a device is opened for: writing only, as the dialog and a one-way relay use it, or reading
// too, for the bytes the far end sends back.
enum class Access { Write, ReadWrite };

// Why a device did not open: what the platform found, no words of the program's. Where the
// platform cannot tell a field (Windows tells the name, the code and its words), it stays empty.
struct OpenFailure {
  // What the error means for the user.
  enum class Cause {
    Other,
    Missing,  // no such device
    Denied,   // the user may not use the device
    Busy,     // another program holds it
    // Windows: another program holds it or the user may not use it, which it tells by one code
    BusyOrDenied,
  };
  // The system's error code, 0 when the device opened (POSIX: 2 no such device, 16 held by
  // another program, 19 not a device...; Windows: GetLastError(), 2 no such port, 5 held by
  // another program or denied), and the system's words for it.
  int error = 0;
  Cause cause = Cause::Other;
  std::string systemText;
  std::string name;  // as given: "COM2:", or a path
  std::string path;  // the device the name led to; empty when it led nowhere
  // The map entry looked up, and where that link points; or the folder of the map that cannot be
  // followed.
  std::string mapEntry;
  std::string mapTarget;
  bool mapUnreadable = false;  // the map itself failed, not the device an entry names
  // Denied: the device's group and owner (user names), and whether the user is in that group.
  std::string group;
  std::string owner;
  bool inGroup = false;
  bool numberZero = false;  // "COM0:": the numbers start at 1
  // What the path leads to when it is there but is no device (POSIX: the error is then 19, no
  // such device); Device when it is one, or the platform cannot tell.
  enum class Node : std::uint8_t { Device, RegularFile, Folder, Other };
  Node node = Node::Device;
  // A number without a map entry: the entry that would give it a device, and whether the map's
  // folder exists yet.
  std::string entryToMake;
  bool mapFolderExists = false;
};

// An open COM device. Opening saves the line's settings (POSIX: the terminal's, Windows: the
// DCB); closing restores them, on Windows when Configure changed them.
class Device {
 public:
  // Opens the device named like "COM2:". On failure the device is not open, and Failure() says
  // what the open found, for the hosts to word (words/com_port.h).
  // POSIX also takes an absolute path, which names the device itself.
  // mapFolder: the device map's folder under the user's configuration folder (ResolveDevice).
  // ReadWrite also passes the bytes read as they are (POSIX: no input processing).
  Device(const std::string& name, const std::string& mapFolder, Access access = Access::Write);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool IsOpen() const { return m_line != nullptr; }
  void Close();
  // Opens the same name again after Close, looked up anew (a device unplugged and plugged back
  // in); true when open. Error() and Failure() then tell as for the first open.
  bool Reopen();
  // Puts speed, framing and flow control on the open line until it is closed, which restores the
  // settings saved at open: 0, or the system's error code (Windows: also when the system gave no
  // settings at open).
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
  int Error() const { return m_failure.error; }
  const OpenFailure& Failure() const { return m_failure; }
  // The device the last open opened, links followed ("/dev/ttyUSB0" for "COM1:"; Windows
  // "\\.\COM1"); empty when it failed.
  const std::string& Path() const { return m_path; }
  // The system's error code for the last write that failed, 0 when it went out or was abandoned.
  int WriteError() const { return m_writeError; }
  // Sends all length bytes, in order; interrupted and partial writes continue. No bytes make one
  // write call all the same, which fails, as any write does, on a line that went away. While the
  // device takes no more, keepWaiting (when given) is asked between short waits; when it answers
  // false, the rest is abandoned, what the line still holds is discarded and the write fails.
  // Without it the write waits as long as the device needs. False on a real error or an abandoned
  // write.
  bool Write(const std::uint8_t* data, std::uint32_t length, const KeepWaiting& keepWaiting = {});
  // (ReadWrite) Takes the bytes the line has received, never waiting for them: how many (at most
  // size), 0 when none wait, -1 on an error (LineGone then tells whether the device went away).
  std::int32_t Read(std::uint8_t* buffer, std::uint32_t size);
  // What wait::ForDatagramOrLine watches for bytes to read: -1 when closed or opened for writing
  // only (POSIX: the descriptor; Windows: the event of the wait for a received byte kept under
  // way once a read found nothing).
  std::intptr_t ReadHandle() const;
  // Trades lines with another device object: a running loop moves onto a line opened beside the
  // one it writes to, which then closes with the other object.
  void Swap(Device& other) noexcept {
    std::swap(m_name, other.m_name);
    std::swap(m_mapFolder, other.m_mapFolder);
    std::swap(m_access, other.m_access);
    std::swap(m_failure, other.m_failure);
    std::swap(m_path, other.m_path);
    std::swap(m_lineGone, other.m_lineGone);
    std::swap(m_writeError, other.m_writeError);
    std::swap(m_line, other.m_line);
  }

 private:
  // What the platform keeps for an open line: its descriptor and the terminal settings found at
  // open (POSIX), its handle, the DCB found at open and the event an overlapped write waits on
  // (Windows).
  struct Line;

  int Open(const std::string& path);  // 0, or the system's error code
  void OpenNamed();                   // resolves m_name and opens it, setting the failure

  std::string m_name;
  std::string m_mapFolder;
  Access m_access;
  OpenFailure m_failure;
  std::string m_path;
  bool m_lineGone = false;
  int m_writeError = 0;
  std::unique_ptr<Line> m_line;  // null when the device is not open
};

namespace testing {
// Called before each write with what is about to go out, also for writes of 0 bytes; a false
// answer makes that write fail. Null: off.
using WriteObserver = std::function<bool(const std::uint8_t* data, std::uint32_t length)>;
void SetWriteObserver(WriteObserver observer);
}  // namespace testing

}  // namespace qv::comdev
