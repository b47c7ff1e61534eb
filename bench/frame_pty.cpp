/*
 * Collects what a relay writes to a pseudo-terminal and turns it into delivery counts and
 * latencies. A thread started by the constructor reads the controller side and hands each chunk to
 * CutFrames, which sorts whole frames into warm-ups, first deliveries, duplicates and strays.
 * While it runs, only the two atomic counters may be read from other threads; Finish joins it
 * before touching the rest.
 */
#include "bench/frame_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "bench/frame.h"

namespace qv::bench {
namespace {

constexpr std::size_t kReadSize = 1 << 20;

void CloseOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

// The value at the rounded-down rank: for 200 values, 0.99 gives 0.99 * 199 = 197.01, so index 197
// in sorted order. The values are left reordered.
std::int64_t Percentile(std::vector<std::int64_t>& values, double fraction) {
  if (values.empty()) return 0;
  const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank);
  std::nth_element(values.begin(), at, values.end());
  return values[rank];
}

}  // namespace

FramePty::FramePty(std::size_t frameSize, std::uint32_t frameCount)
    : m_frameSize(frameSize), m_seen(frameCount, 0) {
  char name[256] = {};
  if (::openpty(&m_controller, &m_device, name, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  CloseOnExec(m_controller);
  CloseOnExec(m_device);
  m_devicePath = name;
  // No relay gets "\n" turned into "\r\n", whatever it does to the line itself.
  termios settings{};
  ::tcgetattr(m_device, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(m_device, TCSANOW, &settings);
  m_stopEvent = ::eventfd(0, EFD_CLOEXEC);
  if (m_stopEvent < 0) throw std::runtime_error("eventfd failed");
  m_latencies.reserve(frameCount);
  m_reader = std::thread([this] { Collect(); });
}

FramePty::~FramePty() {
  StopReader();
  ::close(m_stopEvent);
  ::close(m_device);
  ::close(m_controller);
}

void FramePty::StopReader() {
  if (!m_reader.joinable()) return;
  const std::uint64_t one = 1;
  // Without this wake-up the reader would stay in poll and join would not return, so a failed
  // write ends the program.
  if (::write(m_stopEvent, &one, sizeof one) != sizeof one) std::terminate();
  m_reader.join();
}

DeliveryStats FramePty::Finish() {
  StopReader();
  DeliveryStats stats;
  stats.delivered = Delivered();
  stats.duplicates = m_duplicates;
  stats.strayBytes = m_strayBytes;
  stats.p50Ns = Percentile(m_latencies, 0.50);
  stats.p99Ns = Percentile(m_latencies, 0.99);
  return stats;
}

void FramePty::Collect() {
  std::vector<std::uint8_t> buffer(kReadSize);
  for (;;) {
    pollfd wanted[2] = {{m_controller, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
    if (::poll(wanted, 2, -1) < 0) continue;
    // Checked before the data, so bytes still unread when the stop comes are not counted.
    if (wanted[1].revents != 0) return;
    const ssize_t got = ::read(m_controller, buffer.data(), buffer.size());
    if (got <= 0) continue;
    // Frames completed by the same read share this time, taken before the cutting so that its cost
    // stays out of their latencies.
    const std::int64_t arrivedNs = MonotonicNs();
    m_pending.insert(m_pending.end(), buffer.begin(), buffer.begin() + got);
    CutFrames(arrivedNs);
  }
}

// Takes every whole frame off the front of the pending bytes. A frame that does not start with the
// magic costs one byte, until the stream is back in step.
void FramePty::CutFrames(std::int64_t arrivedNs) {
  std::size_t at = 0;
  // With 64-byte frames, 150 pending bytes that are in step give two frames and leave 22 for the
  // next read.
  while (m_pending.size() - at >= m_frameSize) {
    const auto header = ReadFrameHeader({m_pending.data() + at, m_frameSize});
    if (!header) {
      ++m_strayBytes;
      ++at;
      continue;
    }
    at += m_frameSize;
    // Tested before the range: a flagged sequence is at least 0x80000000 and would otherwise count
    // as stray bytes for any smaller frameCount.
    if ((header->sequence & kWarmUpFlag) != 0) {
      m_warmUps.fetch_add(1, std::memory_order_relaxed);
    } else if (header->sequence >= m_seen.size()) {
      m_strayBytes += m_frameSize;
    } else if (m_seen[header->sequence] != 0) {
      ++m_duplicates;
    } else {
      m_seen[header->sequence] = 1;
      m_latencies.push_back(arrivedNs - header->sentNs);
      m_delivered.fetch_add(1, std::memory_order_relaxed);
    }
  }
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace qv::bench
