// Packing the line's bytes into datagrams, so that a frame is one datagram: a datagram is cut when
// the line has been quiet for the gap, when the delimiter arrived, or when the most one may hold is
// waiting, whichever comes first.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/line.h"

namespace qv::relay {

// Why a datagram was cut.
enum class Cut : std::uint8_t { Gap, Delimiter, Size };

// The quiet gap that ends a frame when none is given: the time of 3.5 characters at the line's
// speed, each of a start bit, its data bits, the parity bit and its stop bits (Modbus RTU's frame
// gap), or 5 ms without line settings.
std::chrono::nanoseconds DefaultGap(const std::optional<line::Settings>& line);

class Packer {
 public:
  using Clock = std::chrono::steady_clock;

  // maxSize: at least 1. An empty delimiter cuts on none.
  Packer(Clock::duration gap, std::string delimiter, std::uint32_t maxSize);

  // Takes the bytes one read gave at `at`; cut(data, length, why) is called for each datagram they
  // complete, in order, with bytes that stay valid until it returns.
  template <typename CutFn>
  void Add(const std::uint8_t* data, std::size_t length, Clock::time_point at, CutFn&& cut) {
    if (length == 0) return;
    m_last = at;
    for (std::size_t i = 0; i < length; ++i) {
      m_waiting.push_back(data[i]);
      if (EndsWithDelimiter()) {
        CutWaiting(Cut::Delimiter, cut);
      } else if (m_waiting.size() >= m_maxSize) {
        CutWaiting(Cut::Size, cut);
      }
    }
  }

  // Cuts what waits once the line has been quiet for the gap since the last byte read.
  template <typename CutFn>
  void CutWhenQuiet(Clock::time_point now, CutFn&& cut) {
    if (!m_waiting.empty() && now >= m_last + m_gap) CutWaiting(Cut::Gap, cut);
  }

  // When what waits is cut for the gap; nothing when no byte waits.
  std::optional<Clock::time_point> Deadline() const;

 private:
  bool EndsWithDelimiter() const;

  template <typename CutFn>
  void CutWaiting(Cut why, CutFn& cut) {
    cut(m_waiting.data(), m_waiting.size(), why);
    m_waiting.clear();
  }

  Clock::duration m_gap;
  std::string m_delimiter;
  std::size_t m_maxSize;
  std::vector<std::uint8_t> m_waiting;  // room for maxSize from the start: no allocation later
  Clock::time_point m_last;
};

}  // namespace qv::relay
