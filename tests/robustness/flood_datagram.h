// The flood's datagrams: each says how long it is and carries its sequence number and a checksum,
// so that a reader of the relayed byte stream can tell one datagram from the next and, making the
// same datagram again from the same noise, see whether each came out whole, uncorrupted and in
// order, or cut short where a loop ended during its write.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

// Sizes from kFloodHeaderSize up: the magic bytes A5 5A C3 3C, then the sequence number, the size
// and the checksum (little-endian 32-bit words), then the payload. The checksum (FNV-1a, a word at
// a time) covers the sequence number, the size and the payload. Sizes 1 to 15: the tag byte F0 +
// size, then the low byte of the sequence number, counting up by one per byte. Size 0: an empty
// datagram.
inline constexpr std::uint32_t kFloodHeaderSize = 16;
inline constexpr std::uint32_t kLargestFloodDatagram = 65507;  // the largest UDP payload over IPv4

// The bytes the payloads are taken from: the same for the same generator start, so that the sender
// and the checker of a stream work from the same noise.
std::vector<std::uint8_t> MakeFloodNoise(std::uint32_t randomStart);

// Makes the datagram of the given size for sequence number sequence, its payload taken from noise
// (more than kLargestFloodDatagram bytes).
void MakeFloodDatagram(std::uint32_t sequence, std::uint32_t size,
                       std::span<const std::uint8_t> noise, std::vector<std::uint8_t>& datagram);

// Reads the relayed byte stream as it arrives, in pieces of any size. A datagram may come out cut
// short where a loop ended during its write: then its bytes are the leading part of the datagram
// sent, and the next loop's datagram follows them (or the stream ends there), whole or, when that
// loop ended during its first write too, cut short after its header.
class FloodStreamChecker {
 public:
  // suffix: what a converter appends to every datagram it passes on; noise: the sender's.
  FloodStreamChecker(std::string_view suffix, std::span<const std::uint8_t> noise);

  void Feed(std::span<const std::uint8_t> bytes);
  // The stream has ended: bytes left over must be the leading part of a datagram.
  void Finish();

  std::uint64_t Datagrams() const { return m_datagrams; }
  std::uint64_t Cuts() const { return m_cuts; }
  // The first fault found; empty while there is none. Checking stops at the first.
  const std::string& Error() const { return m_error; }

 private:
  struct Look;

  // What the bytes from m_pending[at] on are, next to the datagram they announce.
  Look Examine(std::size_t at);
  // Takes the datagram at the front of what is pending; false when it needs more bytes, or on a
  // fault.
  bool TakeOne();
  bool TakeCut(const Look& front);
  bool InOrder(std::int64_t sequence);
  void Fail(std::string what);

  std::string m_suffix;
  std::span<const std::uint8_t> m_noise;
  std::vector<std::uint8_t> m_pending;
  std::vector<std::uint8_t> m_expected;  // the datagram last announced, with the suffix
  std::size_t m_offset = 0;              // the first byte of m_pending not taken yet
  bool m_ended = false;
  std::uint64_t m_datagrams = 0;
  std::uint64_t m_cuts = 0;
  std::uint64_t m_bytes = 0;  // stream offset of m_pending[0], for the fault messages
  std::int64_t m_lastSequence = -1;
  std::string m_error;
};

}  // namespace qv::test
