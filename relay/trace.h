// The relay's trace: each datagram as it is relayed, after a line naming its time (UTC, to the
// microsecond), its direction, where it came from or went and its length, in hexdump -C's form
// (16 bytes a line after their offset, then the printable ones). Written to a file, capped by
// renaming it to FILE.1 and beginning a new one, or to standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qv::relay {

enum class TraceDirection { In, Out, Back };

class Trace {
 public:
  // path: the file, "-" or empty for standard error; maxBytes: 0 for no cap. Off until turned on.
  Trace(std::string path, std::uint64_t maxBytes);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Looked at before each datagram: the whole cost of a trace that is off.
  bool On() const { return m_on; }
  // Turns it on (the file opened for appending) or off (closed). Empty, or why the file did not
  // open, which leaves it off.
  std::string Turn(bool on);
  // Goes to another file, or caps it anew: turned off, then on again when a file is named.
  std::string Retarget(std::string path, std::uint64_t maxBytes);
  // Where it goes, as the log names it: the file, or "standard error".
  std::string Where() const;
  // One datagram; peer: its sender (in), its destination (out, back).
  void Datagram(TraceDirection direction, std::string_view peer, const std::uint8_t* data,
                std::uint32_t length);

 private:
  bool ToStandardError() const { return m_path.empty() || m_path == "-"; }
  void Rotate();

  std::string m_path;
  std::uint64_t m_maxBytes;
  bool m_on = false;
  std::FILE* m_file = nullptr;
  std::uint64_t m_size = 0;  // of the file, when capped
  std::string m_record;      // reused: a datagram's text is built here, then written at once
};

// The record of one datagram as the trace writes it; unixMicroseconds: its time.
void FormatTraceRecord(std::string& record, std::int64_t unixMicroseconds, TraceDirection direction,
                       std::string_view peer, const std::uint8_t* data, std::uint32_t length);

}  // namespace qv::relay
