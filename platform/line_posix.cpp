// Line settings (POSIX terminals).
#include <termios.h>

#include <cerrno>
#include <utility>

#include "platform/line.h"

namespace qv::line {
namespace {

// The speeds a terminal knows; 0 for any other.
speed_t SpeedCode(std::uint32_t speed) {
  // No entry has B0 as its code, which leaves B0 free to mean "not found" to both callers.
  static constexpr std::pair<std::uint32_t, speed_t> kSpeeds[] = {
      {50, B50},           {75, B75},           {110, B110},         {134, B134},
      {150, B150},         {200, B200},         {300, B300},         {600, B600},
      {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
      {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
      {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
      {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
      {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
      {3500000, B3500000}, {4000000, B4000000},
  };
  for (const auto& [number, code] : kSpeeds) {
    if (number == speed) return code;
  }
  // In termios B0 is the request to hang up, so it must never reach tcsetattr as a speed.
  return B0;
}

// Anything but 5, 6 or 7 gives CS8, so a size out of range is not reported.
tcflag_t SizeFlag(int dataBits) {
  switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

}  // namespace

// Tries the code on a scratch termios, so no device is touched; a terminal may still refuse the
// speed in Apply.
bool SpeedSupported(std::uint32_t speed) {
  const speed_t code = SpeedCode(speed);
  termios line{};
  return code != B0 && ::cfsetospeed(&line, code) == 0 && ::cfsetispeed(&line, code) == 0;
}

int Apply(std::intptr_t descriptor, const Settings& settings) {
  const int handle = static_cast<int>(descriptor);
  const speed_t speed = SpeedCode(settings.speed);
  if (speed == B0) return EINVAL;
  termios line{};
  // Starting from the settings in force keeps every field not changed below.
  if (::tcgetattr(handle, &line) != 0) return errno;
  if (::cfsetospeed(&line, speed) != 0 || ::cfsetispeed(&line, speed) != 0) return errno;
  // CSIZE is a field of several bits, so it is cleared before a size is put in: CS7 ORed onto CS8
  // would still read as CS8.
  line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  line.c_cflag |= SizeFlag(settings.dataBits);
  // PARENB alone means even parity; odd needs PARODD as well.
  if (settings.parity != Parity::None) line.c_cflag |= PARENB;
  if (settings.parity == Parity::Odd) line.c_cflag |= PARODD;
  if (settings.stopBits == 2) line.c_cflag |= CSTOPB;
  line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (settings.flow == Flow::RtsCts) line.c_cflag |= CRTSCTS;
  if (settings.flow == Flow::XonXoff) line.c_iflag |= IXON | IXOFF;
  // TCSANOW takes effect at once, without waiting for output already queued.
  if (::tcsetattr(handle, TCSANOW, &line) != 0) return errno;
  // tcsetattr succeeds when any one change took: the speed at least must be the one asked for.
  // (A pseudo-terminal keeps 8 data bits without parity, whatever it is asked.)
  termios taken{};
  if (::tcgetattr(handle, &taken) != 0) return errno;
  if (::cfgetospeed(&taken) != speed) return EINVAL;
  return 0;
}

}  // namespace qv::line
