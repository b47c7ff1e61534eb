// A pseudo-terminal as the relay's serial line: the device side in raw mode for the relay to open,
// and a reader on the controller side that cuts the byte stream into frames of one size and times
// each one on arrival.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/support/pty_reader.h"

namespace qv::bench {

struct DeliveryStats {
  std::uint32_t delivered = 0;   // distinct measured frames
  std::uint32_t duplicates = 0;  // measured frames seen again
  std::uint64_t strayBytes = 0;  // bytes skipped to find the next frame's magic
  std::int64_t p50Ns = 0;        // send-to-arrival latency of the delivered frames
  std::int64_t p99Ns = 0;
};

class FramePty {
 public:
  // frameCount: the measured frames' sequence numbers run from 0 to frameCount - 1.
  FramePty(std::size_t frameSize, std::uint32_t frameCount);
  FramePty(const FramePty&) = delete;
  FramePty& operator=(const FramePty&) = delete;

  const std::string& DevicePath() const { return m_reader.DevicePath(); }
  std::uint32_t Delivered() const { return m_delivered.load(std::memory_order_relaxed); }
  std::uint32_t WarmUps() const { return m_warmUps.load(std::memory_order_relaxed); }
  // Stops the reader and sums up. Call once, when nothing more is written to the device.
  DeliveryStats Finish();

 private:
  void Arrived(std::span<const std::uint8_t> bytes);
  void CutFrames(std::int64_t arrivedNs);

  std::size_t m_frameSize;
  std::vector<std::uint8_t> m_pending;
  std::vector<std::uint8_t> m_seen;
  std::vector<std::int64_t> m_latencies;
  std::uint32_t m_duplicates = 0;
  std::uint64_t m_strayBytes = 0;
  std::atomic<std::uint32_t> m_delivered{0};
  std::atomic<std::uint32_t> m_warmUps{0};
  // Last: it starts reading into the fields above, and stops before they go.
  test::PtyReader m_reader;
};

}  // namespace qv::bench
