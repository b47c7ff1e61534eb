// The header every benchmark datagram starts with: a magic, a sequence number and the send time, so
// the reader can cut the serial byte stream back into datagrams and time each one.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace qv::bench {

inline constexpr std::uint32_t kFrameMagic = 0x31425651;  // "QVB1" in memory order
inline constexpr std::size_t kFrameHeaderSize = 16;
// Set in the sequence number of the datagrams that only show the relay is up.
inline constexpr std::uint32_t kWarmUpFlag = 0x80000000u;

struct FrameHeader {
  std::uint32_t sequence = 0;
  std::int64_t sentNs = 0;
};

inline std::int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// frame holds at least kFrameHeaderSize bytes.
inline void WriteFrameHeader(std::span<std::uint8_t> frame, const FrameHeader& header) {
  std::memcpy(frame.data(), &kFrameMagic, 4);
  std::memcpy(frame.data() + 4, &header.sequence, 4);
  std::memcpy(frame.data() + 8, &header.sentNs, 8);
}

// The header at the start of bytes, or nothing when the magic is not there.
inline std::optional<FrameHeader> ReadFrameHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFrameHeaderSize) return std::nullopt;
  std::uint32_t magic = 0;
  std::memcpy(&magic, bytes.data(), 4);
  if (magic != kFrameMagic) return std::nullopt;
  FrameHeader header;
  std::memcpy(&header.sequence, bytes.data() + 4, 4);
  std::memcpy(&header.sentNs, bytes.data() + 8, 8);
  return header;
}

}  // namespace qv::bench
