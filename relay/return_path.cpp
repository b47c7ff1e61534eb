/*
 * Carries the serial line's bytes back out as UDP datagrams. Carry reads the device into a buffer
 * and feeds the packer, which hands each finished frame, with the reason it was cut, to Send; Send
 * picks the address, counts the outcome and traces what went out. The counters belong to the
 * caller, while the packer's waiting bytes, the socket and the log-once flags stay in the object
 * between calls. The two parsers stand apart: they turn option text into values.
 */
#include "relay/return_path.h"

#include <charconv>
#include <utility>

#include "relay/log.h"

namespace qv::relay {
namespace {

// Windows Sockets 2.2, as the receiver asks for.
constexpr std::uint16_t kSocketVersion = 0x0202;

// Reads per Carry: 16 reads of 4 KiB are more than a 4 Mbit/s line brings in a millisecond.
constexpr int kReadsPerCarry = 16;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Text(std::uint64_t n) { return std::to_string(n); }

}  // namespace

std::string FormatReturnCounters(const ReturnCounters& c) {
  return "; from the line: read " + Text(c.readBytes) + " bytes, sent " + Text(c.sent) +
         " datagrams (" + Text(c.sentBytes) + " bytes), not sent " + Text(c.noPeer) +
         " (no peer yet), " + Text(c.sendFailed) + " (send failed), cut " + Text(c.cutAtGap) +
         " at a gap, " + Text(c.cutAtDelimiter) + " at the delimiter, " + Text(c.cutAtSize) +
         " at the size limit";
}

std::optional<std::string> ParseDelimiter(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // A lone backslash at the end escapes nothing, so the whole text is refused.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'n': bytes += '\n'; break;
      case 'r': bytes += '\r'; break;
      case 't': bytes += '\t'; break;
      case '0': bytes += '\0'; break;
      case '\\': bytes += '\\'; break;
      case 'x': {
        // -1 marks "no digit yet", which tells \x without digits (refused) from \x00 (a zero
        // byte). At most two digits are taken: \x0d goes 0, then 0 * 16 + 13 = 13, and in \x414
        // the last 4 is an ordinary character.
        int value = -1;
        for (int digits = 0; digits < 2 && i + 1 < text.size() && HexDigit(text[i + 1]) >= 0;
             ++digits) {
          value = (value < 0 ? 0 : value * 16) + HexDigit(text[++i]);
        }
        if (value < 0) return std::nullopt;
        bytes += static_cast<char>(value);
        break;
      }
      default: return std::nullopt;
    }
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<Destination> ParseDestination(const std::string& text) {
  // Split at the last colon, so the host may hold colons itself: "::1:2000" gives "::1" and 2000.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  std::uint32_t port = 0;
  const auto [end, error] = std::from_chars(first, last, port);
  // end != last refuses trailing text such as "2000x". The range is tested on 32 bits, before the
  // cast below would turn 65536 into 0.
  if (first == last || end != last || error != std::errc() || port == 0 || port > 65535) {
    return std::nullopt;
  }
  return Destination{text.substr(0, colon), static_cast<std::uint16_t>(port)};
}

ReturnPath::ReturnPath(Packer packer, std::optional<net::Address> to)
    : m_packer(std::move(packer)), m_to(to) {}

ReturnPath::~ReturnPath() {
  // The socket goes before the library it came from, and Cleanup is called only for a Startup that
  // succeeded here.
  if (m_ownSocket != net::kInvalidSocket) net::CloseSocket(m_ownSocket);
  if (m_libraryStarted) net::Cleanup();
}

net::SocketHandle ReturnPath::OwnSocket(bool broadcast) {
  if (m_ownSocket == net::kInvalidSocket) {
    // The socket library is started for this socket as the receiver starts it for its own.
    std::uint16_t granted = 0;
    // Remembered apart from the socket: when opening the socket failed, the next call tries that
    // again without a second Startup. broadcast counts only in the call that opens the socket.
    if (!m_libraryStarted) m_libraryStarted = net::Startup(kSocketVersion, &granted) == 0;
    if (!m_libraryStarted) return net::kInvalidSocket;
    m_ownSocket = net::OpenUdpSocket();
    if (broadcast && m_ownSocket != net::kInvalidSocket) {
      net::SetOption(m_ownSocket, net::Option::Broadcast, 1);
    }
  }
  return m_ownSocket;
}

ReturnPath::LineState ReturnPath::Carry(comdev::Device& device, net::SocketHandle from,
                                        const net::Address& lastSender, ReturnCounters& counters) {
  const auto send = [&](const std::uint8_t* data, std::size_t length, Cut why) {
    Send(from, lastSender, data, length, why, counters);
  };
  for (int reads = 0; reads < kReadsPerCarry && device.IsOpen(); ++reads) {
    const std::int32_t got = device.Read(m_readBuffer, sizeof m_readBuffer);
    // A failed read returns at once, skipping the gap check below. Only LineGone tells a lost
    // device from an error that leaves the line open.
    if (got < 0) return device.LineGone() ? LineState::Gone : LineState::Open;
    if (got == 0) break;
    counters.readBytes += static_cast<std::uint32_t>(got);
    m_packer.Add(m_readBuffer, static_cast<std::uint32_t>(got), Clock::now(), send);
  }
  // Checked after the reads, so that bytes already waiting in the device join their frame before
  // its silence is judged.
  m_packer.CutWhenQuiet(Clock::now(), send);
  return LineState::Open;
}

void ReturnPath::Send(net::SocketHandle from, const net::Address& lastSender,
                      const std::uint8_t* data, std::size_t length, Cut why,
                      ReturnCounters& counters) {
  // Counted before the frame's fate is known: each call raises one cut counter and then one of
  // noPeer, sendFailed or sent.
  ++(why == Cut::Gap         ? counters.cutAtGap
     : why == Cut::Delimiter ? counters.cutAtDelimiter
                             : counters.cutAtSize);
  const net::Address& to = m_to ? *m_to : lastSender;
  if (to.family == net::Address::Family::None) {
    ++counters.noPeer;
    if (!m_noPeerLogged) {
      Log("bytes from the line before any datagram came in: dropped until one comes (no peer yet)");
      m_noPeerLogged = true;
    }
    return;
  }
  if (!net::SendDatagram(from, to, data, static_cast<std::uint32_t>(length))) {
    ++counters.sendFailed;
    if (!m_failureLogged) {
      Log("Can't send the line's bytes back: " + net::ErrorText(net::LastError()) +
          " (said once; counted as send failed)");
      m_failureLogged = true;
    }
    return;
  }
  ++counters.sent;
  counters.sentBytes += length;
  // Reached only by datagrams that were sent. On() comes first so that a trace that is off doesn't
  // cost the building of the address text.
  if (m_trace != nullptr && m_trace->On()) {
    m_trace->Datagram(TraceDirection::Back, net::EndpointText(to), data,
                      static_cast<std::uint32_t>(length));
  }
}

}  // namespace qv::relay
