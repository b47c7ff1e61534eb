// The COM device: "COMn:" resolved through the platform's device map, opened exclusively for writing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qv::comdev {

// An open COM device; closing restores the line as it was found.
class Device {
 public:
  // Opens the device named like "COM2:". On failure the device is not open and Error() holds the
  // system's error code (2: no such device, 16: held by another program, 19: not a device...).
  explicit Device(const std::string& name);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  void Close();
  int Error() const { return m_error; }
  // Sends all length bytes; false on a real error (interrupted and partial writes continue).
  bool Write(const std::uint8_t* data, std::uint32_t length);

 private:
  struct SavedLine;  // the terminal settings found at open, for a device that is a terminal

  int m_fd = -1;
  int m_error = 0;
  std::unique_ptr<SavedLine> m_savedLine;
};

// The file a COM number names: the device map entry when there is one, otherwise the serial port.
// Empty when the number names no device (0 or negative).
std::string ResolveDevicePath(const std::string& name);

namespace testing {
// Called before each write with what is about to go out, also for writes of 0 bytes; a false
// answer makes that write fail. Null: no observer.
using WriteObserver = bool (*)(const std::uint8_t* data, std::uint32_t length);
void SetWriteObserver(WriteObserver observer);
}  // namespace testing

}  // namespace qv::comdev
