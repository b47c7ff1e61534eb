// quorvellin-relay carrying the line's bytes back: the real program, UDP on 127.0.0.1 and a
// pseudo-terminal whose far end the test plays (a Modbus RTU slave, a GPS, a device that answers
// in pieces), natively and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/relay/relay_test_support.h"
#include "tests/support/platform.h"
#include "tests/support/pty.h"
#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

std::uint16_t ModbusCrc(const Bytes& frame) {
  std::uint16_t crc = 0xFFFF;
  for (const std::uint8_t byte : frame) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

Bytes WithCrc(Bytes frame) {
  const std::uint16_t crc = ModbusCrc(frame);
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  return frame;
}

// Read two holding registers from slave 1, at an address of the round's.
Bytes ModbusRequest(int round) {
  return WithCrc({0x01, 0x03, static_cast<std::uint8_t>(round >> 8),
                  static_cast<std::uint8_t>(round), 0x00, 0x02});
}

Bytes ModbusAnswer(int round) {
  return WithCrc({0x01, 0x03, 0x04, static_cast<std::uint8_t>(round), 0x11,
                  static_cast<std::uint8_t>(round * 7), 0x22});
}

std::string NmeaSentence(int n) {
  char body[80];
  std::snprintf(body, sizeof body, "GPGGA,1234%02d.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,,,",
                n);
  std::uint8_t sum = 0;
  for (const char* c = body; *c != '\0'; ++c) sum ^= static_cast<std::uint8_t>(*c);
  char sentence[96];
  std::snprintf(sentence, sizeof sentence, "$%s*%02X\r\n", body, sum);
  return sentence;
}

// What the far end writes: pieces, each after a pause.
struct Piece {
  Bytes bytes;
  std::chrono::microseconds pauseBefore;
};

// The bytes cut into pieces of `size`, each after `pause`.
std::vector<Piece> Paced(const Bytes& bytes, std::size_t size, std::chrono::microseconds pause) {
  std::vector<Piece> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + size, bytes.size()));
    pieces.push_back({Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), end), pause});
  }
  return pieces;
}

Bytes Concatenated(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<Bytes> NmeaBurst(int round) {
  std::vector<Bytes> sentences;
  for (int n = 0; n < 20; ++n) sentences.push_back(ToBytes(NmeaSentence(round * 20 + n)));
  return sentences;
}

Bytes Counting(std::size_t length, int round) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 3 + round);
  return bytes;
}

// The far end's answer a millisecond after the request, and it alone coming back.
std::vector<Piece> ModbusAnswerAfter1ms(int round) { return {{ModbusAnswer(round), 1ms}}; }
std::vector<Bytes> ModbusAnswerAlone(int round) { return {ModbusAnswer(round)}; }

// ---- One row: the relay's options, who sends (one client, clients taking turns, or nobody:
// the line speaks on its own to a fixed destination), what each round asks and what the far end
// answers, the datagrams that must come back, and the counters the exit line then holds.

struct Exchange {
  const char* name;
  // "{to}": the first client's address, where every answer then goes.
  std::vector<std::string> options;
  bool listens;  // the relay gets a --port
  int senders;   // clients taking turns; 0: the line speaks unasked
  int rounds;
  Bytes (*request)(int round);                // with senders
  std::vector<Piece> (*answer)(int round);    // what the far end writes
  std::vector<Bytes> (*expected)(int round);  // the datagrams, in order
  Bytes early;                                // written before any datagram came in
  std::vector<const char*> counted;           // in the last counters line
  const char* clientAddress = "127.0.0.1";    // where the clients send from, and to
};

void PrintTo(const Exchange& row, std::ostream* out) { *out << row.name; }

const Exchange kExchanges[] = {
    {"ModbusRtuAt9600",
     {"--reply", "--line", "9600,8E1"},
     true,
     1,
     100,
     ModbusRequest,
     [](int round) {
       return std::vector<Piece>{{ModbusAnswer(round), 1500us}};
     },
     ModbusAnswerAlone,
     {},
     {"read 900 bytes, sent 100 datagrams (900 bytes), not sent 0 (no peer yet), 0 (send failed), "
      "cut 100 at a gap, 0 at the delimiter, 0 at the size limit"}},
    {"ModbusRtuAt115200",
     {"--reply", "--line", "115200,8N1"},
     true,
     1,
     100,
     ModbusRequest,
     [](int round) {
       return std::vector<Piece>{{ModbusAnswer(round), 500us}};
     },
     ModbusAnswerAlone,
     {},
     {"sent 100 datagrams (900 bytes)", "cut 100 at a gap"}},
    // A GPS streaming to a UDP port: pieces that end anywhere in a sentence, each sentence one
    // datagram. The gap is long, so that only the delimiter cuts.
    {"NmeaToAFixedDestination",
     {"--send-to", "{to}", "--delimiter", "\\n", "--line", "9600,8N1", "--gap", "500"},
     false,
     0,
     3,
     nullptr,
     [](int round) { return Paced(Concatenated(NmeaBurst(round)), 13, 1ms); },
     NmeaBurst,
     {},
     {"sent 60 datagrams", "cut 0 at a gap, 60 at the delimiter, 0 at the size limit"}},
    {"LongerThanMaxSize",
     {"--reply", "--max-size", "64"},
     true,
     1,
     3,
     ModbusRequest,
     [](int round) {
       return std::vector<Piece>{{Counting(200, round), 1ms}};
     },
     [](int round) {
       const Bytes all = Counting(200, round);
       std::vector<Bytes> parts;
       for (std::size_t at = 0; at < all.size(); at += 64) {
         parts.emplace_back(
             all.begin() + static_cast<std::ptrdiff_t>(at),
             all.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + 64, all.size())));
       }
       return parts;
     },
     {},
     {"read 600 bytes, sent 12 datagrams (600 bytes)",
      "cut 3 at a gap, 0 at the delimiter, 9 at the size limit"}},
    // 1 ms between bytes is less than 3.5 characters at 9600 (3.6 ms): one frame.
    {"BytesApartLessThanTheGap",
     {"--reply", "--line", "9600,8N1"},
     true,
     1,
     10,
     ModbusRequest,
     [](int round) { return Paced(ModbusAnswer(round), 1, 1ms); },
     ModbusAnswerAlone,
     {},
     {"sent 10 datagrams (90 bytes)", "cut 10 at a gap"}},
    // A given gap shorter than the pauses: each piece a datagram of its own.
    {"GivenGapShorterThanThePauses",
     {"--reply", "--gap", "2"},
     true,
     1,
     5,
     ModbusRequest,
     [](int round) { return Paced(Counting(12, round), 4, 40ms); },
     [](int round) {
       const Bytes all = Counting(12, round);
       return std::vector<Bytes>{Bytes(all.begin(), all.begin() + 4),
                                 Bytes(all.begin() + 4, all.begin() + 8),
                                 Bytes(all.begin() + 8, all.end())};
     },
     {},
     {"sent 15 datagrams (60 bytes)", "cut 15 at a gap"}},
    {"TwoSendersTakingTurns",
     {"--reply"},
     true,
     2,
     20,
     ModbusRequest,
     ModbusAnswerAfter1ms,
     ModbusAnswerAlone,
     {},
     {"sent 20 datagrams (180 bytes)"}},
    // With a port and a fixed destination: two-way to that destination, whoever asked.
    {"SendToWithAPortAnswersThere",
     {"--send-to", "{to}"},
     true,
     2,
     6,
     ModbusRequest,
     ModbusAnswerAfter1ms,
     ModbusAnswerAlone,
     {},
     {"sent 6 datagrams (54 bytes), not sent 0 (no peer yet)"}},
    {"LineBytesBeforeAnyPeer",
     {"--reply"},
     true,
     1,
     3,
     ModbusRequest,
     ModbusAnswerAfter1ms,
     ModbusAnswerAlone,
     ToBytes("boot banner\r\n"),
     {"sent 3 datagrams (27 bytes), not sent 1 (no peer yet), 0 (send failed), cut 4 at a gap"}},
    // Answers go back to a sender of either family, from the socket it sent to.
    {"ReplyOverIpv6",
     {"--reply", "--listen", "::1"},
     true,
     1,
     10,
     ModbusRequest,
     ModbusAnswerAfter1ms,
     ModbusAnswerAlone,
     {},
     {"sent 10 datagrams (90 bytes), not sent 0 (no peer yet), 0 (send failed)"},
     "::1"},
    {"ReplyToIpv4OnASocketOfBothFamilies",
     {"--reply", "--listen", "::"},
     true,
     1,
     10,
     ModbusRequest,
     ModbusAnswerAfter1ms,
     ModbusAnswerAlone,
     {},
     {"sent 10 datagrams (90 bytes), not sent 0 (no peer yet), 0 (send failed)"}},
};

class RelayCarriesBack : public ::testing::TestWithParam<Exchange> {};

TEST_P(RelayCarriesBack, EveryFrameWholeAsOneDatagramToWhoAsked) {
  const Exchange& row = GetParam();
  Pty line;
  std::deque<UdpClient> clients;  // a deque: a client cannot move
  for (int i = 0; i < std::max(row.senders, 1); ++i) clients.emplace_back(row.clientAddress);
  const std::uint16_t port = FreeUdpPort();
  std::vector<std::string> arguments = LineOptions(line);
  arguments.push_back("--no-converter");
  if (row.listens) arguments.insert(arguments.end(), {"--port", std::to_string(port)});
  for (const std::string& option : row.options) {
    arguments.push_back(option == "{to}" ? "127.0.0.1:" + std::to_string(clients[0].Port())
                                         : option);
  }
  const bool toFirst =
      std::find(row.options.begin(), row.options.end(), "{to}") != row.options.end();
  RelayUnderTest relay(arguments);
  ASSERT_TRUE(relay.WaitForLog("relaying")) << relay.Log();
  if (!row.early.empty()) {
    line.Write(row.early);
    ASSERT_TRUE(relay.WaitForLog("(no peer yet)")) << relay.Log();
  }
  for (int round = 0; round < row.rounds; ++round) {
    UdpClient& asking = clients[static_cast<std::size_t>(round % static_cast<int>(clients.size()))];
    if (row.senders > 0) {
      const Bytes request = row.request(round);
      asking.Send(port, request);
      ASSERT_EQ(line.Read(request.size()), request) << "round " << round << "\n" << relay.Log();
    }
    for (const Piece& piece : row.answer(round)) {
      std::this_thread::sleep_for(piece.pauseBefore);
      line.Write(piece.bytes);
    }
    for (const Bytes& expected : row.expected(round)) {
      const std::optional<Bytes> got = (toFirst ? clients[0] : asking).Receive(5s);
      ASSERT_TRUE(got) << "round " << round << ": nothing came back\n" << relay.Log();
      ASSERT_EQ(*got, expected) << "round " << round;
    }
  }
  for (UdpClient& client : clients) {
    EXPECT_FALSE(client.Receive(200ms)) << "a datagram more than the frames";
  }
  if (kPlatform == Platform::Windows) {
    // Wine passes no console control events between its processes: the counters at exit are
    // checked on Linux.
    return;
  }
  relay.Stop();
  for (const char* counted : row.counted) {
    EXPECT_NE(relay.Log().rfind(counted), std::string::npos) << counted << "\n" << relay.Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayCarriesBack, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
