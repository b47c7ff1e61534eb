#include "words/udp_port.h"

#include "platform/net.h"

namespace qv::words {
namespace {

using Cause = net::PortUse::Cause;

// Empty when there is nothing better to say than the system's words.
std::string Advice(std::uint16_t port, const net::PortUse& use) {
  switch (use.cause) {
    case Cause::Reserved: {
      const std::string first = std::to_string(use.firstUserPort);
      return "Ports below " + first + " are reserved for the administrator: use " + first +
             " or more";
    }
    case Cause::InUse:
      if (!use.holder.empty()) {
        return "The port is held by " + use.holder + " (process " +
               std::to_string(use.holderProcess) + ")";
      }
      return "Another program holds it (ss -ulpn 'sport = :" + std::to_string(port) + "' names it)";
    case Cause::Other: break;
  }
  return {};
}

}  // namespace

std::string UdpPortDetail(std::uint16_t port, int error, const net::PortUse& use) {
  std::string detail = "UDP port " + std::to_string(port) + ": " +
                       (error == 0 ? "the socket library is not available" : net::ErrorText(error));
  const std::string advice = Advice(port, use);
  return advice.empty() ? detail : detail + ". " + advice;
}

}  // namespace qv::words
