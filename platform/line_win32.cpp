// Line settings (Windows COM ports).
#include <windows.h>

#include <cstdint>

#include "platform/line.h"

namespace qv::line {

// The DCB takes any speed; the driver says at SetCommState what it cannot do.
bool SpeedSupported(std::uint32_t speed) { return speed != 0; }

int Apply(std::intptr_t handle, const Settings& settings) {
  const HANDLE device = reinterpret_cast<HANDLE>(handle);
  DCB line{};
  // The DCB carries its own size, which has to be set before the structure is handed to the
  // system.
  line.DCBlength = sizeof line;
  // Reading the current state first keeps the fields not set below as the driver has them.
  if (!::GetCommState(device, &line)) return static_cast<int>(::GetLastError());
  line.BaudRate = settings.speed;
  line.ByteSize = static_cast<BYTE>(settings.dataBits);
  line.Parity = settings.parity == Parity::Even  ? EVENPARITY
                : settings.parity == Parity::Odd ? ODDPARITY
                                                 : NOPARITY;
  // Parity names the scheme; fParity turns the checking on, so the two are set from the same
  // choice.
  line.fParity = settings.parity != Parity::None;
  line.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  const bool hardware = settings.flow == Flow::RtsCts;
  line.fOutxCtsFlow = hardware;
  // Without hardware flow control RTS is held on, not left low.
  line.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  line.fOutX = line.fInX = settings.flow == Flow::XonXoff;
  if (!::SetCommState(device, &line)) return static_cast<int>(::GetLastError());
  return 0;
}

}  // namespace qv::line
