#include "bench/frame_pty.h"

#include <algorithm>

#include "bench/frame.h"

namespace qv::bench {
namespace {

constexpr std::size_t kReadSize = 1 << 20;

// Room for every measured frame's latency, so that no arrival waits for a reallocation.
std::vector<std::int64_t> Reserved(std::uint32_t frameCount) {
  std::vector<std::int64_t> latencies;
  latencies.reserve(frameCount);
  return latencies;
}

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
    : m_frameSize(frameSize),
      m_seen(frameCount, 0),
      m_latencies(Reserved(frameCount)),
      m_reader({.raw = true, .readSize = kReadSize}, [this](auto bytes) { Arrived(bytes); }) {}

DeliveryStats FramePty::Finish() {
  m_reader.Stop();
  DeliveryStats stats;
  stats.delivered = Delivered();
  stats.duplicates = m_duplicates;
  stats.strayBytes = m_strayBytes;
  stats.p50Ns = Percentile(m_latencies, 0.50);
  stats.p99Ns = Percentile(m_latencies, 0.99);
  return stats;
}

void FramePty::Arrived(std::span<const std::uint8_t> bytes) {
  const std::int64_t arrivedNs = MonotonicNs();
  m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
  CutFrames(arrivedNs);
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
