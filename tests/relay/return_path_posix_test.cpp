// quorvellin-relay carrying the line's bytes back: the real program, UDP on 127.0.0.1 and a raw
// pseudo-terminal whose far end the test plays (a Modbus RTU slave, a GPS, a device that answers
// in pieces).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/relay/relay_test_support.h"
#include "tests/support/fd.h"
#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// The far end of a raw pseudo-terminal: the relay opens the device side, the test reads what it
// writes and writes what the device answers.
class FarEnd {
 public:
  FarEnd() : m_controller(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (m_controller.Get() < 0 || ::grantpt(m_controller.Get()) != 0 ||
        ::unlockpt(m_controller.Get()) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    m_path = ::ptsname(m_controller.Get());
    // Held open, so the line stays up between the relay's opens, and left in the terminal's
    // default mode, as a serial line is found (newline translation, XON/XOFF): the relay must
    // pass every byte all the same.
    m_deviceHold = Fd(::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  }

  const std::string& Path() const { return m_path; }

  // What the relay wrote: count bytes, or fewer when the timeout passed first.
  Bytes Read(std::size_t count, std::chrono::milliseconds timeout = 5s) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{m_controller.Get(), POLLIN, 0};
      if (::poll(&ready, 1, 20) != 1) continue;
      std::uint8_t buffer[512];
      const ssize_t n =
          ::read(m_controller.Get(), buffer, std::min(sizeof buffer, count - got.size()));
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  void Write(const Bytes& bytes) {
    if (::write(m_controller.Get(), bytes.data(), bytes.size()) !=
        static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write to the line failed");
    }
  }

 private:
  Fd m_controller;
  Fd m_deviceHold;
  std::string m_path;
};

// A client socket on 127.0.0.1: sends to the relay, receives what comes back on the same socket.
class UdpPeer {
 public:
  UdpPeer() : m_socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no client socket");
    }
    m_port = ntohs(address.sin_port);
  }

  std::uint16_t Port() const { return m_port; }

  void Send(std::uint16_t port, const Bytes& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(m_socket.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof to);
  }

  // The next datagram, or nothing when none came within the timeout.
  std::optional<Bytes> Receive(std::chrono::milliseconds timeout = 5s) {
    pollfd ready{m_socket.Get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    Bytes datagram(65536);
    const ssize_t n = ::recv(m_socket.Get(), datagram.data(), datagram.size(), 0);
    if (n < 0) return std::nullopt;
    datagram.resize(static_cast<std::size_t>(n));
    return datagram;
  }

 private:
  Fd m_socket;
  std::uint16_t m_port = 0;
};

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

// ---- One row: the relay's options, who sends (one client, clients taking turns, or nobody:
// the line speaks on its own to a fixed destination), what each round asks and what the far end
// answers, the datagrams that must come back, and the counters the exit line then holds.

struct Exchange {
  const char* name;
  std::vector<std::string> options;  // "{to}": the listening client's address
  bool listens;                      // the relay gets a --port
  int senders;                       // clients taking turns; 0: the line speaks unasked
  int rounds;
  Bytes (*request)(int round);                // with senders
  std::vector<Piece> (*answer)(int round);    // what the far end writes
  std::vector<Bytes> (*expected)(int round);  // the datagrams, in order
  Bytes early;                                // written before any datagram came in
  std::vector<const char*> counted;           // in the last counters line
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
     [](int round) { return std::vector<Bytes>{ModbusAnswer(round)}; },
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
     [](int round) { return std::vector<Bytes>{ModbusAnswer(round)}; },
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
     [](int round) { return std::vector<Bytes>{ModbusAnswer(round)}; },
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
     [](int round) {
       return std::vector<Piece>{{ModbusAnswer(round), 1ms}};
     },
     [](int round) { return std::vector<Bytes>{ModbusAnswer(round)}; },
     {},
     {"sent 20 datagrams (180 bytes)"}},
    {"LineBytesBeforeAnyPeer",
     {"--reply"},
     true,
     1,
     3,
     ModbusRequest,
     [](int round) {
       return std::vector<Piece>{{ModbusAnswer(round), 1ms}};
     },
     [](int round) { return std::vector<Bytes>{ModbusAnswer(round)}; },
     ToBytes("boot banner\r\n"),
     {"sent 3 datagrams (27 bytes), not sent 1 (no peer yet), 0 (send failed), cut 4 at a gap"}},
};

class RelayCarriesBack : public ::testing::TestWithParam<Exchange> {};

TEST_P(RelayCarriesBack, EveryFrameWholeAsOneDatagramToWhoAsked) {
  const Exchange& row = GetParam();
  FarEnd line;
  std::vector<UdpPeer> clients(static_cast<std::size_t>(std::max(row.senders, 1)));
  const std::uint16_t port = FreeUdpPort();
  std::vector<std::string> arguments = {"--device", line.Path(), "--no-converter"};
  if (row.listens) arguments.insert(arguments.end(), {"--port", std::to_string(port)});
  for (const std::string& option : row.options) {
    arguments.push_back(option == "{to}" ? "127.0.0.1:" + std::to_string(clients[0].Port())
                                         : option);
  }
  RelayUnderTest relay(arguments);
  ASSERT_TRUE(relay.WaitForLog("relaying")) << relay.Log();
  if (!row.early.empty()) {
    line.Write(row.early);
    ASSERT_TRUE(relay.WaitForLog("(no peer yet)")) << relay.Log();
  }
  for (int round = 0; round < row.rounds; ++round) {
    UdpPeer& asking = clients[static_cast<std::size_t>(round % static_cast<int>(clients.size()))];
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
      const std::optional<Bytes> got = asking.Receive();
      ASSERT_TRUE(got) << "round " << round << ": nothing came back\n" << relay.Log();
      ASSERT_EQ(*got, expected) << "round " << round;
    }
  }
  for (UdpPeer& client : clients) {
    EXPECT_FALSE(client.Receive(200ms)) << "a datagram more than the frames";
  }
  relay.Stop();
  for (const char* counted : row.counted) {
    EXPECT_NE(relay.Log().rfind(counted), std::string::npos) << counted << "\n" << relay.Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayCarriesBack, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- How the device is opened: for writing only as before, unless the line's bytes go back.

struct OpenCase {
  const char* name;
  std::vector<std::string> options;
  int accessMode;
};

void PrintTo(const OpenCase& row, std::ostream* out) { *out << row.name; }

// The flags another process opened the path with, from /proc; nothing when none holds it.
std::optional<int> OpenFlagsOfOther(const std::string& path) {
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos ||
        pid == std::to_string(::getpid())) {
      continue;
    }
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ignored)) {
      if (std::filesystem::read_symlink(fd.path(), ignored) != path) continue;
      std::ifstream info(process.path() / "fdinfo" / fd.path().filename());
      for (std::string field; info >> field;) {
        if (field == "flags:") {
          std::string octal;
          info >> octal;
          return std::stoi(octal, nullptr, 8);
        }
      }
    }
  }
  return std::nullopt;
}

const OpenCase kOpenCases[] = {
    {"OneWayWritesOnly", {}, O_WRONLY},
    {"ReplyReadsToo", {"--reply"}, O_RDWR},
    {"SendToReadsToo", {"--send-to", "127.0.0.1:9"}, O_RDWR},
};

class RelayOpensTheLine : public ::testing::TestWithParam<OpenCase> {};

TEST_P(RelayOpensTheLine, ForWhatTheRunNeeds) {
  FarEnd line;
  std::vector<std::string> arguments = {"--device", line.Path(), "--no-converter", "--port",
                                        std::to_string(FreeUdpPort())};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  RelayUnderTest relay(arguments);
  ASSERT_TRUE(relay.WaitForLog("relaying")) << relay.Log();
  const std::optional<int> flags = OpenFlagsOfOther(line.Path());
  ASSERT_TRUE(flags) << "the relay holds no descriptor of " << line.Path();
  EXPECT_EQ(*flags & O_ACCMODE, GetParam().accessMode);
  relay.Stop();
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayOpensTheLine, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
