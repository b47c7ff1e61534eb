/*
 * Sends every datagram from one buffer, whose filler is set once and whose header SendOne rewrites
 * just before each send. Warm-ups and measured datagrams share that path and differ only in the
 * flag bit of the sequence number. Pacing works from absolute times on the monotonic clock, so a
 * late wake-up is caught up with a burst and does not delay later datagrams.
 */
#include "bench/frame_sender.h"

#include <arpa/inet.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "bench/frame.h"

namespace qv::bench {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::uint8_t kFiller = 0x55;

// The wake-up time is absolute, so a sleep cut short by a signal resumes with the same argument.
void SleepUntil(std::int64_t ns) {
  const timespec at{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace

FrameSender::FrameSender(std::uint16_t port, std::size_t datagramSize)
    : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), m_datagram(datagramSize, kFiller) {
  if (m_fd < 0) throw std::runtime_error("socket failed");
  if (datagramSize < kFrameHeaderSize) throw std::invalid_argument("datagram too small");
  m_to.sin_family = AF_INET;
  m_to.sin_port = htons(port);
  m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
}

FrameSender::~FrameSender() { ::close(m_fd); }

bool FrameSender::SendOne(std::uint32_t sequence) {
  WriteFrameHeader(m_datagram, {sequence, MonotonicNs()});
  return ::sendto(m_fd, m_datagram.data(), m_datagram.size(), 0,
                  reinterpret_cast<const sockaddr*>(&m_to),
                  sizeof m_to) == static_cast<ssize_t>(m_datagram.size());
}

// index must stay below 0x80000000, the flag's own bit.
void FrameSender::SendWarmUp(std::uint32_t index) { SendOne(kWarmUpFlag | index); }

SendReport FrameSender::SendPaced(std::uint32_t count, std::uint32_t rate) {
  // The default slack of 50 us would bunch the datagrams of the higher rates.
  ::prctl(PR_SET_TIMERSLACK, 1UL);
  SendReport report;
  report.startNs = MonotonicNs();
  const std::int64_t plannedNs =
      rate == 0 ? 0 : static_cast<std::int64_t>(count) * kNsPerSecond / rate;
  // 1000 datagrams at rate 500 plan 2 s and give up after 5 s; rate 0 leaves 1 s.
  const std::int64_t deadline = report.startNs + 2 * plannedNs + kNsPerSecond;
  // Multiplying before dividing keeps rounding from adding up: at rate 3, datagram 3 is due at
  // exactly 1 s.
  const auto due = [&](std::uint32_t i) {
    return rate == 0 ? report.startNs
                     : report.startNs + static_cast<std::int64_t>(i) * kNsPerSecond / rate;
  };
  std::uint32_t next = 0;
  while (next < count) {
    const std::int64_t now = MonotonicNs();
    if (now > deadline) break;
    // A failed send still uses up its sequence number and is not retried.
    for (; next < count && due(next) <= now; ++next) {
      if (SendOne(next)) ++report.sent;
    }
    if (next < count) SleepUntil(due(next));
  }
  report.endNs = MonotonicNs();
  return report;
}

}  // namespace qv::bench
