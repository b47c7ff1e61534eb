// The return path: the bytes the line receives go back as UDP datagrams, packed into frames
// (relay/packer.h), to the sender of the latest datagram or to a fixed destination.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/comdev.h"
#include "platform/net.h"
#include "relay/packer.h"
#include "relay/trace.h"

namespace qv::relay {

struct ReturnCounters {
  std::uint64_t readBytes = 0;
  std::uint64_t sent = 0;
  std::uint64_t sentBytes = 0;
  std::uint64_t noPeer = 0;      // cut before any datagram came in to answer
  std::uint64_t sendFailed = 0;  // refused by the socket
  std::uint64_t cutAtGap = 0;
  std::uint64_t cutAtDelimiter = 0;
  std::uint64_t cutAtSize = 0;
};

// "; from the line: read B bytes, sent D datagrams (B bytes), not sent D (no peer yet), D (send
// failed), cut D at a gap, D at the delimiter, D at the size limit"
std::string FormatReturnCounters(const ReturnCounters& counters);

// C escapes to the bytes they stand for: \n \r \t \\ \xHH (one or two hex digits) \0; any other
// character as it is. Nothing for an empty text or an unknown escape.
std::optional<std::string> ParseDelimiter(const std::string& text);

// "HOST:PORT", the port 1 to 65535; nothing when the text is not of that form.
struct Destination {
  std::string host;
  std::uint16_t port = 0;
};
std::optional<Destination> ParseDestination(const std::string& text);

class ReturnPath {
 public:
  using Clock = Packer::Clock;

  // to: the fixed destination, or nothing to answer whoever sent the latest datagram.
  ReturnPath(Packer packer, std::optional<net::Address> to);
  ~ReturnPath();
  ReturnPath(const ReturnPath&) = delete;
  ReturnPath& operator=(const ReturnPath&) = delete;

  // The socket the datagrams go from when the relay listens on none: opened on the first call
  // (with the broadcast option when asked), kInvalidSocket when it cannot be.
  net::SocketHandle OwnSocket(bool broadcast);

  // What happened to the line in a Carry.
  enum class LineState : std::uint8_t { Open, Gone };
  // Takes what the line has received (a bounded number of reads, so a line that never stops
  // cannot starve the datagrams), cuts the frames it completes and those whose gap has passed,
  // and sends them from `from`, to the fixed destination or else to lastSender (no family: none
  // came yet). Gone: a read found the device gone.
  LineState Carry(comdev::Device& device, net::SocketHandle from, const net::Address& lastSender,
                  ReturnCounters& counters);
  // Each datagram sent is traced there while it is on (null: never).
  void TraceTo(Trace* trace) { m_trace = trace; }
  // When the waiting bytes are cut for their gap; nothing when none wait.
  std::optional<Clock::time_point> Deadline() const { return m_packer.Deadline(); }

 private:
  void Send(net::SocketHandle from, const net::Address& lastSender, const std::uint8_t* data,
            std::size_t length, Cut why, ReturnCounters& counters);

  Packer m_packer;
  std::optional<net::Address> m_to;
  net::SocketHandle m_ownSocket = net::kInvalidSocket;
  bool m_libraryStarted = false;
  Trace* m_trace = nullptr;
  bool m_noPeerLogged = false;
  bool m_failureLogged = false;
  // What one read takes: the most a line delivers between two looks.
  std::uint8_t m_readBuffer[4096];
};

}  // namespace qv::relay
