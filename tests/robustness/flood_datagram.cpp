#include "tests/robustness/flood_datagram.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv::test {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {0xA5, 0x5A, 0xC3, 0x3C};
constexpr std::uint8_t kSmallTag = 0xF0;
constexpr std::uint32_t kFnvOffset = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

void PutWord(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetWord(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return value;
}

// FNV-1a taken a 32-bit word at a time (the tail byte by byte): four times fewer steps than bytewise,
// which keeps the sender at full speed.
std::uint32_t Fnv1a(std::uint32_t hash, std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  for (; at + 4 <= bytes.size(); at += 4) hash = (hash ^ GetWord(&bytes[at])) * kFnvPrime;
  for (; at < bytes.size(); ++at) hash = (hash ^ bytes[at]) * kFnvPrime;
  return hash;
}

// The checksum of a large datagram: bytes 4 to 11 (sequence number, size) and the payload.
std::uint32_t Checksum(std::span<const std::uint8_t> datagram) {
  const std::uint32_t header = Fnv1a(kFnvOffset, datagram.subspan(4, 8));
  return Fnv1a(header, datagram.subspan(kFloodHeaderSize));
}

}  // namespace

void MakeFloodDatagram(std::uint32_t sequence, std::uint32_t size,
                       std::span<const std::uint8_t> noise, std::vector<std::uint8_t>& datagram) {
  datagram.resize(size);
  if (size == 0) return;
  if (size < kFloodHeaderSize) {
    datagram[0] = static_cast<std::uint8_t>(kSmallTag + size);
    for (std::uint32_t i = 1; i < size; ++i)
      datagram[i] = static_cast<std::uint8_t>(sequence + i - 1);
    return;
  }
  std::copy(kMagic.begin(), kMagic.end(), datagram.begin());
  PutWord(&datagram[4], sequence);
  PutWord(&datagram[8], size);
  // A different stretch of the noise for every sequence number.
  const std::size_t start = (sequence * 7919u) % (noise.size() - kLargestFloodDatagram);
  std::memcpy(&datagram[kFloodHeaderSize], &noise[start], size - kFloodHeaderSize);
  PutWord(&datagram[12], Checksum(datagram));
}

FloodStreamChecker::FloodStreamChecker(std::string_view suffix) : m_suffix(suffix) {}

void FloodStreamChecker::Feed(std::span<const std::uint8_t> bytes) {
  if (!m_error.empty()) return;
  m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
  while (TakeOne()) {
  }
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_offset));
  m_bytes += m_offset;
  m_offset = 0;
}

void FloodStreamChecker::Finish() {
  if (m_error.empty() && m_offset != m_pending.size())
    Fail("a datagram cut short at the end (" + std::to_string(m_pending.size() - m_offset) +
         " bytes)");
}

bool FloodStreamChecker::TakeOne() {
  if (!m_error.empty() || m_offset == m_pending.size()) return false;
  const std::uint8_t first = m_pending[m_offset];
  if (first > kSmallTag) return TakeSmall(first - kSmallTag);
  if (first == kMagic[0]) return TakeLarge();
  Fail("a byte that starts no datagram");
  return false;
}

bool FloodStreamChecker::TakeSmall(std::uint32_t size) {
  if (m_pending.size() - m_offset < size + m_suffix.size()) return false;
  const std::uint8_t* datagram = &m_pending[m_offset];
  for (std::uint32_t i = 2; i < size; ++i) {
    if (datagram[i] != static_cast<std::uint8_t>(datagram[1] + i - 1)) {
      Fail("a corrupted datagram of " + std::to_string(size) + " bytes");
      return false;
    }
  }
  return TakeSuffix(size);
}

bool FloodStreamChecker::TakeLarge() {
  const std::size_t available = m_pending.size() - m_offset;
  if (available < kFloodHeaderSize) return false;
  const std::uint8_t* header = &m_pending[m_offset];
  if (!std::equal(kMagic.begin(), kMagic.end(), header)) {
    Fail("a datagram header without its magic bytes");
    return false;
  }
  const std::uint32_t sequence = GetWord(header + 4);
  const std::uint32_t size = GetWord(header + 8);
  if (size < kFloodHeaderSize || size > kLargestFloodDatagram) {
    Fail("a datagram header with the size " + std::to_string(size));
    return false;
  }
  if (available < size + m_suffix.size()) return false;
  if (GetWord(header + 12) != Checksum(std::span(header, size))) {
    Fail("datagram " + std::to_string(sequence) + " (" + std::to_string(size) +
         " bytes) fails its checksum");
    return false;
  }
  if (static_cast<std::int64_t>(sequence) <= m_lastSequence) {
    Fail("datagram " + std::to_string(sequence) + " after datagram " +
         std::to_string(m_lastSequence));
    return false;
  }
  m_lastSequence = sequence;
  return TakeSuffix(size);
}

bool FloodStreamChecker::TakeSuffix(std::size_t at) {
  const auto suffix = m_pending.begin() + static_cast<std::ptrdiff_t>(m_offset + at);
  if (!std::equal(m_suffix.begin(), m_suffix.end(), suffix)) {
    Fail("a datagram without the converter's suffix");
    return false;
  }
  m_offset += at + m_suffix.size();
  ++m_datagrams;
  return true;
}

void FloodStreamChecker::Fail(std::string what) {
  m_error = std::move(what) + " at stream offset " + std::to_string(m_bytes + m_offset) +
            ", after " + std::to_string(m_datagrams) + " whole datagrams";
}

}  // namespace qv::test
