/*
 * Works out when waiting bytes become a datagram: the default gap, the moment it runs out, and the
 * delimiter test that Add makes after each byte.
 */
#include "relay/packer.h"

#include <algorithm>
#include <utility>

namespace qv::relay {

std::chrono::nanoseconds DefaultGap(const std::optional<line::Settings>& line) {
  // Speed 0 would divide by zero below.
  if (!line || line->speed == 0) return std::chrono::milliseconds(5);
  const int parityBits = line->parity == line::Parity::None ? 0 : 1;
  // 8N1 has 10 bits, so 9600 baud gives 3645833 ns, about 3.6 ms.
  const long long bits = 1 + line->dataBits + parityBits + line->stopBits;
  // 3.5 characters: 7 half characters, in nanoseconds.
  return std::chrono::nanoseconds(7 * bits * 1'000'000'000LL / (2LL * line->speed));
}

Packer::Packer(Clock::duration gap, std::string delimiter, std::uint32_t maxSize)
    : m_gap(gap),
      m_delimiter(std::move(delimiter)),
      m_maxSize(std::max<std::uint32_t>(maxSize, 1)) {
  m_waiting.reserve(m_maxSize);
}

std::optional<Packer::Clock::time_point> Packer::Deadline() const {
  if (m_waiting.empty()) return std::nullopt;
  return m_last + m_gap;
}

bool Packer::EndsWithDelimiter() const {
  const std::size_t size = m_delimiter.size();
  // The cast matters where char is signed: a delimiter byte 0xFF would otherwise compare as -1
  // against 255.
  return size != 0 && m_waiting.size() >= size &&
         std::equal(m_delimiter.begin(), m_delimiter.end(),
                    m_waiting.end() - static_cast<long>(size),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace qv::relay
