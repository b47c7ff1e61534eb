#include "tests/robustness/flood_datagram.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

namespace qv::test {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {0xA5, 0x5A, 0xC3, 0x3C};
constexpr std::uint8_t kSmallTag = 0xF0;
constexpr std::uint32_t kFnvOffset = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;
constexpr std::size_t kNoiseSize = 1 << 20;
// Where a large datagram's sequence number, size and checksum lie.
constexpr std::size_t kSequenceAt = 4;
constexpr std::size_t kSizeAt = 8;
constexpr std::size_t kChecksumAt = 12;
// The first bytes of a datagram that follows a cut may agree with what the cut one would have had
// there; past three bytes that is too unlikely to allow for.
constexpr std::size_t kAgreeingByChance = 3;

void PutWord(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetWord(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return value;
}

// FNV-1a taken a 32-bit word at a time (the tail byte by byte): four times fewer steps than
// bytewise, which keeps the sender at full speed.
std::uint32_t Fnv1a(std::uint32_t hash, std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  for (; at + 4 <= bytes.size(); at += 4) hash = (hash ^ GetWord(&bytes[at])) * kFnvPrime;
  for (; at < bytes.size(); ++at) hash = (hash ^ bytes[at]) * kFnvPrime;
  return hash;
}

// The checksum of a large datagram: bytes 4 to 11 (sequence number, size) and the payload.
std::uint32_t Checksum(std::span<const std::uint8_t> datagram) {
  const std::uint32_t header =
      Fnv1a(kFnvOffset, datagram.subspan(kSequenceAt, kChecksumAt - kSequenceAt));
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
  PutWord(&datagram[kSequenceAt], sequence);
  PutWord(&datagram[kSizeAt], size);
  // A different stretch of the noise for every sequence number.
  const std::size_t start = (sequence * 7919u) % (noise.size() - kLargestFloodDatagram);
  std::memcpy(&datagram[kFloodHeaderSize], &noise[start], size - kFloodHeaderSize);
  PutWord(&datagram[kChecksumAt], Checksum(datagram));
}

std::vector<std::uint8_t> MakeFloodNoise(std::uint32_t randomStart) {
  std::mt19937 random(randomStart);
  std::vector<std::uint8_t> noise(kNoiseSize);
  std::generate(noise.begin(), noise.end(),
                [&random] { return static_cast<std::uint8_t>(random()); });
  return noise;
}

struct FloodStreamChecker::Look {
  enum class Kind { kNoStart, kNeedMore, kWhole, kCut };
  Kind kind;
  // kWhole: the datagram's length with the suffix. kCut: how far the bytes agree with the datagram
  // they announce, as far as can be told; at the end of the stream that may be all that are left.
  std::size_t length = 0;
  std::int64_t sequence = -1;  // from a large datagram's header
  std::string fault{};         // kCut: how the bytes differ, should no cut explain it
};

FloodStreamChecker::FloodStreamChecker(std::string_view suffix, std::span<const std::uint8_t> noise)
    : m_suffix(suffix), m_noise(noise) {}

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
  m_ended = true;
  Feed({});
}

FloodStreamChecker::Look FloodStreamChecker::Examine(std::size_t at) {
  using Kind = Look::Kind;
  const std::span<const std::uint8_t> bytes = std::span(m_pending).subspan(at);
  if (bytes.empty()) return {Kind::kNeedMore};
  // The bytes the datagram is made again from: the tag and the first sequence byte of a small
  // one, the magic bytes, sequence number and size of a large one.
  std::size_t fields = 0;
  if (bytes[0] > kSmallTag) {
    fields = std::min<std::size_t>(bytes[0] - kSmallTag, 2);
  } else if (bytes[0] == kMagic[0]) {
    const std::size_t known = std::min(bytes.size(), kMagic.size());
    const auto differs = std::mismatch(kMagic.begin(), kMagic.begin() + known, bytes.begin()).first;
    if (differs != kMagic.begin() + known) {
      return {Kind::kCut, static_cast<std::size_t>(differs - kMagic.begin()), -1,
              "a datagram header without its magic bytes"};
    }
    fields = kChecksumAt;
  } else {
    return {Kind::kNoStart};
  }
  if (bytes.size() < fields) {
    return m_ended ? Look{Kind::kCut, bytes.size()} : Look{Kind::kNeedMore};
  }

  Look look{Kind::kCut};
  std::uint32_t size = 0;
  if (bytes[0] > kSmallTag) {
    size = bytes[0] - kSmallTag;
    look.fault = "a datagram of " + std::to_string(size) + " bytes";
  } else {
    look.sequence = GetWord(&bytes[kSequenceAt]);
    size = GetWord(&bytes[kSizeAt]);
    // Some of the fields are not this datagram's: a cut inside the header left the next one's
    // bytes there, at least in the size's last byte.
    if (size < kFloodHeaderSize || size > kLargestFloodDatagram) {
      look.length = kChecksumAt - 1;
      look.fault = "a datagram header with the size " + std::to_string(size);
      return look;
    }
    look.fault =
        "datagram " + std::to_string(look.sequence) + " (" + std::to_string(size) + " bytes)";
  }
  if (bytes.size() < size + m_suffix.size() && !m_ended) return {Kind::kNeedMore};

  const std::uint32_t sequence = look.sequence >= 0 ? static_cast<std::uint32_t>(look.sequence)
                                 : size > 1         ? bytes[1]
                                                    : 0;
  MakeFloodDatagram(sequence, size, m_noise, m_expected);
  m_expected.insert(m_expected.end(), m_suffix.begin(), m_suffix.end());
  const std::size_t compared = std::min(bytes.size(), m_expected.size());
  look.length = static_cast<std::size_t>(
      std::mismatch(m_expected.begin(), m_expected.begin() + static_cast<std::ptrdiff_t>(compared),
                    bytes.begin())
          .first -
      m_expected.begin());
  if (look.length == m_expected.size()) look.kind = Kind::kWhole;
  look.fault += " differs from what was sent at byte " + std::to_string(look.length);
  if (look.length >= size) look.fault += ", in the converter's suffix";
  return look;
}

bool FloodStreamChecker::TakeOne() {
  using Kind = Look::Kind;
  if (!m_error.empty() || m_offset == m_pending.size()) return false;
  const Look front = Examine(m_offset);
  if (front.kind == Kind::kNoStart) {
    Fail("a byte that starts no datagram");
    return false;
  }
  if (front.kind == Kind::kNeedMore) return false;
  if (front.kind == Kind::kCut) return TakeCut(front);
  if (front.sequence >= 0 && !InOrder(front.sequence)) return false;
  m_offset += front.length;
  ++m_datagrams;
  return true;
}

// Bytes that stop agreeing with the datagram sent are a datagram cut short when the next loop's
// datagram starts right after them, or the stream ends there. That datagram is whole, or its
// header at least agrees with what was sent: the next loop may end during its first write too. Its
// start may lie before the first byte that differs: the next datagram's first bytes can agree by
// chance, and after a cut inside a header the fields read were the next datagram's, which only the
// checksum gives away.
bool FloodStreamChecker::TakeCut(const Look& front) {
  const std::size_t lowest = front.length > kFloodHeaderSize ? front.length - kAgreeingByChance : 1;
  for (std::size_t cut = front.length; cut >= lowest; --cut) {
    const std::size_t next = m_offset + cut;
    bool follows = m_ended && next == m_pending.size();
    if (!follows) {
      const Look look = Examine(next);
      if (look.kind == Look::Kind::kNeedMore) return false;
      follows =
          look.kind == Look::Kind::kWhole ||
          (look.kind == Look::Kind::kCut && look.sequence >= 0 && look.length >= kFloodHeaderSize);
    }
    if (!follows) continue;
    // A cut that left the whole sequence number keeps the order too.
    if (cut >= kSizeAt && front.sequence >= 0 && !InOrder(front.sequence)) return false;
    m_offset = next;
    ++m_cuts;
    return true;
  }
  Fail(front.fault + ", and no datagram starts where it could have been cut short");
  return false;
}

bool FloodStreamChecker::InOrder(std::int64_t sequence) {
  if (sequence > m_lastSequence) {
    m_lastSequence = sequence;
    return true;
  }
  Fail("datagram " + std::to_string(sequence) + " after datagram " +
       std::to_string(m_lastSequence));
  return false;
}

void FloodStreamChecker::Fail(std::string what) {
  m_error = std::move(what) + " at stream offset " + std::to_string(m_bytes + m_offset) +
            ", after " + std::to_string(m_datagrams) + " whole datagrams and " +
            std::to_string(m_cuts) + " cut short";
}

}  // namespace qv::test
