// A run without a port: the line's bytes go to the network only (a GPS or a meter streaming to a
// UDP port). The relay's loop is the one between passes, without the passes: wait for line bytes,
// a request or a timer, carry the bytes, look for a line that went away.
#include "engine/product.h"
#include "platform/comdev.h"
#include "relay/exit_codes.h"
#include "relay/log.h"
#include "relay/relay_host.h"

namespace qv::relay {

void RelayHost::RunLineOnly() {
  comdev::Device device(m_settings.device, product::kDeviceMap, comdev::Access::ReadWrite);
  if (!device.IsOpen()) {
    StartFailure failure;
    failure.kind = StartFailure::Kind::ComPort;
    failure.error = device.Error();
    failure.device = device.Failure();
    StartFailed(failure);
    return;
  }
  if (m_return->OwnSocket(m_broadcast) == net::kInvalidSocket) {
    Log("Can't create UDP socket. " + net::ErrorText(net::LastError()), Priority::Error);
    m_exitCode = kExitOsError;
    return;
  }
  m_device = &device;
  if (!ApplyLine()) {
    m_exitCode = kExitIoError;
    return;
  }
  const std::string& path = device.Path();
  Log("relaying " + m_settings.device +
      (path.empty() || path == m_settings.device ? "" : " (" + path + ")") + " to UDP");
  if (m_relaying != nullptr) m_relaying();
  m_notifier.Ready(StatusText());
  m_nextStats = Clock::now() + m_statsPeriod;
  m_idle = false;
  while (!m_idle) {
    CarryLineBytes();
    Idle();
  }
}

}  // namespace qv::relay
