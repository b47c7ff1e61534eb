// The round trip through a relay that carries the line's answers back: a request datagram, the
// line, a far end that answers at once, the answer datagram, timed at the client. The headless
// relay (--reply), socat (UDP-LISTEN to the pseudo-terminal) and ser2net (its udp accepter) in one
// run, each at every size and rate asked for, with the load average before and after.
//
//   qv_roundtrip_bench [--relays relay,socat,ser2net] [--sizes 64,256]
//                      [--rates 100,1000,5000] [--seconds 2] [--out FILE.md]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/fd.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using qv::test::Fd;

// The far end of a raw pseudo-terminal: every request of `size` bytes is answered at once with
// as many bytes, the request's first four (its number) first.
class AnsweringLine {
 public:
  // The terminal is fully set up before the thread starts, and the path is ready for the relay's
  // command line once the constructor returns.
  explicit AnsweringLine(std::size_t size)
      : m_size(size), m_controller(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    ::grantpt(m_controller.Get());
    ::unlockpt(m_controller.Get());
    m_path = ::ptsname(m_controller.Get());
    // Held open for the object's life: on Linux, reading the controller fails once the last device
    // side is closed, and the settings made below must outlast the relay opening and closing the
    // device.
    m_deviceHold = Fd(::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    // Raw mode also turns echo off. With echo, each answer written to the controller would come
    // back to it and be taken for a new request.
    termios raw{};
    ::tcgetattr(m_deviceHold.Get(), &raw);
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B4000000);
    ::tcsetattr(m_deviceHold.Get(), TCSANOW, &raw);
    m_thread = std::thread([this] { Answer(); });
  }
  ~AnsweringLine() {
    // The thread sees the flag within one poll timeout, about 50 ms. It is joined here because the
    // descriptors it uses are closed right after, when the members are destroyed.
    m_stop = true;
    m_thread.join();
  }
  const std::string& Path() const { return m_path; }

 private:
  void Answer() {
    // Reads keep no request boundaries, so bytes collect here until a whole request is there. With
    // a size of 256, a read of 200 bytes gives no answer, and a further 312 make 512: two answers.
    std::vector<std::uint8_t> pending;
    std::vector<std::uint8_t> answer(m_size, 0xA5);
    std::uint8_t buffer[65536];
    while (!m_stop) {
      pollfd ready{m_controller.Get(), POLLIN, 0};
      if (::poll(&ready, 1, 50) != 1) continue;
      const ssize_t got = ::read(m_controller.Get(), buffer, sizeof buffer);
      if (got <= 0) continue;
      pending.insert(pending.end(), buffer, buffer + got);
      while (pending.size() >= m_size) {
        // Only the number changes from one answer to the next; the 0xA5 filler behind it stays.
        std::memcpy(answer.data(), pending.data(), 4);
        // After a failed write the request stays at the front of pending and is tried again after
        // the next read that brings bytes.
        if (::write(m_controller.Get(), answer.data(), answer.size()) < 0) break;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(m_size));
      }
    }
  }

  std::size_t m_size;
  Fd m_controller;
  Fd m_deviceHold;
  std::string m_path;
  // Written by the destructor's thread and read by the answering one, hence atomic.
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The same speed and framing twice, in the notation of the headless relay and in that of ser2net.
// socat is given no line settings and works with those AnsweringLine made.
constexpr const char* kLine = "4000000,8N1";
constexpr const char* kSer2netLine = "4000000n81";

// Builds the command line for one run and, for ser2net, writes its configuration into folder
// first. A name that is none of the three tested below gets the ser2net command.
std::vector<std::string> Launch(const std::string& relay, std::size_t size, std::uint16_t port,
                                const std::string& device, const std::string& folder) {
  // The relay as a user runs it, its frames cut at the gap of 3.5 characters at the line's speed,
  // and cut as soon as a frame's known length is there (--max-size). The line's speed is the
  // fastest a terminal names (4 Mbit/s, a gap of 8.75 us): the far end keeps no line's pace and
  // answers as fast as the exchanges come, and a slower line's longer gap would merge answers that
  // such a line could never have carried so close together.
  if (relay == "relay" || relay == "relay-sized") {
    std::vector<std::string> argv = {QV_RELAY_FILE, "--port", std::to_string(port),
                                     "--device",    device,   "--reply",
                                     "--line",      kLine,    "--no-converter"};
    if (relay == "relay-sized") argv.insert(argv.end(), {"--max-size", std::to_string(size)});
    return argv;
  }
  if (relay == "socat") {
    return {"socat", "-b", "65536", "UDP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1",
            "OPEN:" + device};
  }
  // The first sender is the connection; both buffers hold a whole datagram.
  const std::string config = folder + "/ser2net.yaml";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before ser2net is started on it.
  std::ofstream(config) << "connection: &bench\n"
                        << "  accepter: udp,127.0.0.1," << port << "\n"
                        << "  connector: serialdev," << device << "," << kSer2netLine << ",local\n"
                        << "  options:\n"
                        << "    kickolduser: true\n"
                        << "    net-to-dev-bufsize: 65536\n"
                        << "    dev-to-net-bufsize: 65536\n";
  // With -n ser2net stays in the foreground, so the process started is the one that Measure stops
  // at the end.
  return {"ser2net", "-n", "-u", "-c", config, "-P", folder + "/ser2net.pid"};
}

// One relay's result at one size and rate. What the table shows as lost is sent minus answered.
struct Point {
  std::string relay;
  std::size_t size;
  unsigned rate;
  std::size_t sent = 0;
  // Counts distinct request numbers, so a repeated answer does not raise it and it cannot exceed
  // sent.
  std::size_t answered = 0;
  std::size_t merged = 0;  // datagrams holding more than one answer
  // Both percentiles are in microseconds, and 0 when nothing was answered.
  double p50 = 0;
  double p99 = 0;
};

class Client {
 public:
  Client() : m_socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    // The port stays 0, so the system picks a free one. The same socket serves the warm-ups and
    // the measured requests, so the relay sees one sender throughout.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  void Send(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(m_socket.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof to);
  }
  // The numbers of the answers in the next datagram (more than one when a relay merged them),
  // or nothing within the timeout.
  std::optional<std::vector<std::uint32_t>> Receive(int timeoutMs, std::size_t size) {
    pollfd ready{m_socket.Get(), POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) != 1) return std::nullopt;
    std::uint8_t buffer[65536];
    const ssize_t got = ::recv(m_socket.Get(), buffer, sizeof buffer, 0);
    // Covers a failed receive (-1) as well as a datagram too short to hold a number.
    if (got < 4) return std::nullopt;
    std::vector<std::uint32_t> numbers;
    // Answers are taken to lie size bytes apart. With a size of 64, a datagram of 128 bytes gives
    // the numbers at offsets 0 and 64.
    for (std::size_t at = 0; at + 4 <= static_cast<std::size_t>(got); at += size) {
      std::uint32_t number = 0;
      // Copied, since the offset may not be aligned for an integer. Both ends of the exchange are
      // in this process, so the number needs no byte order conversion.
      std::memcpy(&number, buffer + at, 4);
      numbers.push_back(number);
    }
    return numbers;
  }

 private:
  Fd m_socket;
};

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Reorders values. The index is rounded down, so 200 values at 0.50 give index 100, the 101st
// smallest; the upper bound keeps a fraction of 1 inside the vector.
double Percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  const std::size_t at =
      std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// Runs one relay once, on a line, folder and port of its own. The child is declared after the line
// and the folder, so it is destroyed before them. Returns nothing when no warm-up came back.
std::optional<Point> Measure(const std::string& relay, std::size_t size, unsigned rate,
                             double seconds) {
  AnsweringLine line(size);
  const qv::test::TempDir folder("qv-roundtrip-");
  const std::uint16_t port = qv::test::FreeUdpPort();
  qv::test::ChildProcess child(Launch(relay, size, port, line.Path(), folder.Path().string()),
                               qv::test::ChildOptions().Quiet());
  Client client;
  std::vector<std::uint8_t> request(size, 0x5A);
  // Warm-ups (number 0xFFFFFFFF) until one comes back: the relay is up.
  std::uint32_t warm = 0xFFFFFFFF;
  // This number lies above those of the measured requests, so a warm-up answer that arrives late
  // is dropped by the receiver's range check.
  std::memcpy(request.data(), &warm, 4);
  bool up = false;
  // At most 50 tries of 100 ms each, so a relay has about five seconds to come up.
  for (int tries = 0; tries < 50 && !up; ++tries) {
    client.Send(port, request);
    up = client.Receive(100, size).has_value();
  }
  if (!up) return std::nullopt;
  // Several warm-ups may have been queued while the relay started. Their answers are read off
  // until 50 ms pass without one; otherwise they could count as merged datagrams.
  while (client.Receive(50, size)) {
  }
  Point point{relay, size, rate};
  const std::size_t count = static_cast<std::size_t>(rate * seconds);
  // Sized in full before the receiver starts, so the storage does not move while one thread fills
  // it and the other reads it.
  std::vector<Clock::time_point> sentAt(count);
  std::vector<double> rtts;
  rtts.reserve(count);
  std::vector<bool> seen(count, false);
  std::atomic<bool> sending{true};
  std::thread receiver([&] {
    // Runs as long as requests are being sent, and after that until no answer has come for 500 ms.
    // The short receive timeout lets it check both conditions often.
    for (auto quietSince = Clock::now(); sending || Clock::now() - quietSince < 500ms;) {
      const std::optional<std::vector<std::uint32_t>> numbers = client.Receive(20, size);
      if (!numbers) continue;
      // Counted once per datagram, however many answers it holds.
      if (numbers->size() > 1) ++point.merged;
      for (const std::uint32_t number : *numbers) {
        // Drops warm-ups and repeats. When a relay cuts an answer in two, the second piece starts
        // with filler and reads as 0xA5A5A5A5, which is out of range for any count up to that
        // value; the answer was already timed by its first piece.
        if (number >= count || seen[number]) continue;
        seen[number] = true;
        rtts.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - sentAt[number]).count());
      }
      quietSince = Clock::now();
    }
  });
  const Clock::time_point start = Clock::now();
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each send time is reckoned from the start, not from the send before, so one late send does
    // not shift the rest. At 5000/s, request 3 is due at 600 us. The product is 64 bits wide
    // because it passes 32 bits from i = 4295 on.
    std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000ULL * i / rate));
    std::memcpy(request.data(), &i, 4);
    // Stamped before the send, so the time spent in the send call is part of the round trip.
    sentAt[i] = Clock::now();
    client.Send(port, request);
  }
  point.sent = count;
  sending = false;
  // The results are read only after the join, as the receiver writes them until then. The relay is
  // stopped later still, so it can deliver the last answers.
  receiver.join();
  point.answered = rtts.size();
  point.p50 = Percentile(rtts, 0.50);
  point.p99 = Percentile(rtts, 0.99);
  child.Stop(SIGTERM);
  return point;
}

// An empty text gives no parts, and a comma at the end adds none; two commas in a row give an
// empty part.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> relays = {"relay", "relay-sized", "socat", "ser2net"};
  std::vector<std::string> sizes = {"64", "256"};
  std::vector<std::string> rates = {"100", "1000", "5000"};
  double seconds = 2;
  std::string out;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--relays")
      relays = Split(value);
    else if (name == "--sizes")
      sizes = Split(value);
    else if (name == "--rates")
      rates = Split(value);
    else if (name == "--seconds")
      seconds = std::stod(value);
    else if (name == "--out")
      out = value;
    else {
      std::cerr << "unknown option " << name << "\n";
      return 64;
    }
  }
  const std::string loadBefore = LoadAverage();
  // The key uses size and rate as they were typed, and the table below looks them up with the same
  // strings. A combination listed twice keeps its last result.
  std::map<std::string, Point> points;  // "size rate relay"
  for (const std::string& size : sizes) {
    for (const std::string& rate : rates) {
      for (const std::string& relay : relays) {
        const std::optional<Point> point =
            Measure(relay, std::stoul(size), static_cast<unsigned>(std::stoul(rate)), seconds);
        // The run goes on without this point, and its cell in the table shows a dash.
        if (!point) {
          std::cerr << relay << " never answered at " << size << " B\n";
          continue;
        }
        // Progress goes to standard error, so standard output carries the table alone.
        std::cerr << relay << " " << size << " B " << rate << "/s: " << point->answered << "/"
                  << point->sent << " answered, " << point->merged << " datagrams merged, p50 "
                  << point->p50 << " us, p99 " << point->p99 << " us\n";
        points[size + " " + rate + " " + relay] = *point;
      }
    }
  }
  std::ostringstream table;
  // Shared by the cells and ratios below. Each returns a std::string copy, so several can be used
  // in one expression without overwriting each other.
  char row[512];
  table << "Load average " << loadBefore << " before, " << LoadAverage() << " after.\n\n"
        << "| size B | rate/s | relay: lost · merged · p50 / p99 µs | relay-sized: lost · merged · "
           "p50 / p99 µs | "
           "socat: lost · merged · p50 / p99 µs | ser2net: lost · merged · p50 / p99 µs | relay "
           "p50 · p99 to socat | "
           "relay p50 · p99 to ser2net | relay-sized p50 · p99 to socat |\n"
           "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  // The columns are fixed to the four known names; a relay left out with --relays shows dashes.
  for (const std::string& size : sizes) {
    for (const std::string& rate : rates) {
      const auto cell = [&](const std::string& relay) -> std::string {
        const auto found = points.find(size + " " + rate + " " + relay);
        if (found == points.end()) return "–";
        const Point& p = found->second;
        std::snprintf(row, sizeof row, "%zu · %zu · %.0f / %.0f", p.sent - p.answered, p.merged,
                      p.p50, p.p99);
        return row;
      };
      // Below 1 means mine is the faster: 150 us against 300 us gives 0.50. A zero on the other
      // side, as when nothing was answered, gives a dash instead of a division by zero.
      const auto ratio = [&](const std::string& mine, const std::string& other,
                             double Point::*field) -> std::string {
        const auto a = points.find(size + " " + rate + " " + mine);
        const auto b = points.find(size + " " + rate + " " + other);
        if (a == points.end() || b == points.end() || (b->second.*field) == 0) return "–";
        std::snprintf(row, sizeof row, "%.2f", a->second.*field / (b->second.*field));
        return row;
      };
      const auto ratios = [&](const std::string& mine, const std::string& other) {
        return ratio(mine, other, &Point::p50) + " · " + ratio(mine, other, &Point::p99);
      };
      table << "| " << size << " | " << rate << " | " << cell("relay") << " | "
            << cell("relay-sized") << " | " << cell("socat") << " | " << cell("ser2net") << " | "
            << ratios("relay", "socat") << " | " << ratios("relay", "ser2net") << " | "
            << ratios("relay-sized", "socat") << " |\n";
    }
  }
  std::cout << table.str();
  if (!out.empty()) std::ofstream(out) << table.str();
  return 0;
}
