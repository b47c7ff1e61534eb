// Line settings for a run: the speed, framing and flow control put on an open COM device.
#pragma once

#include <cstdint>

namespace qv::line {

enum class Parity { None, Even, Odd };
enum class Flow { None, RtsCts, XonXoff };

struct Settings {
  std::uint32_t speed = 9600;
  int dataBits = 8;  // 5 to 8
  Parity parity = Parity::None;
  int stopBits = 1;  // 1 or 2
  Flow flow = Flow::None;

  bool operator==(const Settings&) const = default;
};

// Whether the system can put this speed on a line at all, asked before any device is opened
// (POSIX: one of the terminal's speeds; Windows takes any).
bool SpeedSupported(std::uint32_t speed);

// Puts the settings on an open device (a descriptor on POSIX, a HANDLE on Windows): 0, or the
// system's error code (a speed the line does not know, a device that is not a line).
int Apply(std::intptr_t handle, const Settings& settings);

}  // namespace qv::line
