/*
 * Writes datagrams as hexdump text to a file or to standard error. Datagram builds the whole
 * record in a reused string, lets Rotate begin a new file when the cap would be passed, then
 * writes and flushes it. Turn opens and closes the output and keeps m_on in step with m_file.
 * Datagram does not look at m_on before it writes, so the caller must ask On() first.
 */
#include "relay/trace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qv::relay {
namespace {

constexpr std::uint32_t kBytesPerLine = 16;

const char* DirectionName(TraceDirection direction) {
  switch (direction) {
    case TraceDirection::In: return "in";
    case TraceDirection::Out: return "out";
    case TraceDirection::Back: break;
  }
  return "back";
}

// The digits come lowest first, so they are buffered and copied backwards; 24 places hold the 20
// digits of the largest 64-bit value. width is a minimum: 7 at width 2 gives "07", while 123 keeps
// its three digits.
void AppendNumber(std::string& text, std::uint64_t value, int width, char fill = '0') {
  char digits[24];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (; width > length; --width) text += fill;
  while (length > 0) text += digits[--length];
}

// Writes exactly this many digits, highest first: 0x1a with 2 digits is shifted by 4, then by 0,
// giving "1a". Higher bits are dropped.
void AppendHex(std::string& text, std::uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kHex[(value >> shift) & 0xF];
}

// "2027-01-04T23:45:19.123456Z"
void AppendStamp(std::string& text, std::int64_t unixMicroseconds) {
  using namespace std::chrono;
  const sys_time<microseconds> time{microseconds(unixMicroseconds)};
  // floor, not truncation, keeps the time of day from going negative before 1970: -1 microsecond
  // falls on 1969-12-31 at 23:59:59.999999.
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss<microseconds> clock(time - day);
  AppendNumber(text, static_cast<std::uint64_t>(static_cast<int>(date.year())), 4);
  text += '-';
  AppendNumber(text, static_cast<unsigned>(date.month()), 2);
  text += '-';
  AppendNumber(text, static_cast<unsigned>(date.day()), 2);
  text += 'T';
  AppendNumber(text, static_cast<std::uint64_t>(clock.hours().count()), 2);
  text += ':';
  AppendNumber(text, static_cast<std::uint64_t>(clock.minutes().count()), 2);
  text += ':';
  AppendNumber(text, static_cast<std::uint64_t>(clock.seconds().count()), 2);
  text += '.';
  AppendNumber(text, static_cast<std::uint64_t>(clock.subseconds().count()), 6);
  text += 'Z';
}

}  // namespace

void FormatTraceRecord(std::string& record, std::int64_t unixMicroseconds, TraceDirection direction,
                       std::string_view peer, const std::uint8_t* data, std::uint32_t length) {
  record.clear();
  AppendStamp(record, unixMicroseconds);
  record += ' ';
  record += DirectionName(direction);
  record += direction == TraceDirection::In ? " from " : " to ";
  record += peer;
  record += " length ";
  AppendNumber(record, length, 0);
  record += '\n';
  for (std::uint32_t offset = 0; offset < length; offset += kBytesPerLine) {
    // The last line may be short: a length of 20 gives 16 bytes at offset 0 and 4 at offset 16.
    const std::uint32_t count = std::min(kBytesPerLine, length - offset);
    AppendHex(record, offset, 8);
    record += ' ';
    for (std::uint32_t i = 0; i < kBytesPerLine; ++i) {
      if (i % 8 == 0) record += ' ';
      if (i < count) {
        AppendHex(record, data[offset + i], 2);
        record += ' ';
      } else {
        // As wide as two digits and their space, so that the text column of a short line stays
        // aligned.
        record += "   ";
      }
    }
    record += " |";
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t byte = data[offset + i];
      // Anything outside printable ASCII becomes a dot, so a newline in the data cannot break the
      // record's line.
      record += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    }
    record += "|\n";
  }
}

Trace::Trace(std::string path, std::uint64_t maxBytes)
    : m_path(std::move(path)), m_maxBytes(maxBytes) {}

Trace::~Trace() { Turn(false); }

std::string Trace::Retarget(std::string path, std::uint64_t maxBytes) {
  // Off first: with m_on still set, Turn(true) would return without opening the new file.
  Turn(false);
  m_path = std::move(path);
  m_maxBytes = maxBytes;
  // An empty path leaves the trace off here, though Turn itself takes it for standard error; "-"
  // asks for that by name.
  return m_path.empty() ? std::string() : Turn(true);
}

std::string Trace::Where() const { return ToStandardError() ? "standard error" : m_path; }

std::string Trace::Turn(bool on) {
  if (on == m_on) return {};
  if (!on) {
    // stderr belongs to the whole process, so it is let go but not closed.
    if (m_file != nullptr && m_file != stderr) std::fclose(m_file);
    m_file = nullptr;
    m_on = false;
    return {};
  }
  if (ToStandardError()) {
    m_file = stderr;
  } else {
    m_file = std::fopen(m_path.c_str(), "ab");
    if (m_file == nullptr) return std::strerror(errno);
    std::error_code error;
    // Appending continues an existing file, so its present size counts towards the cap; a size
    // that cannot be read counts as 0.
    const std::uintmax_t size = std::filesystem::file_size(m_path, error);
    m_size = error ? 0 : size;
  }
  m_on = true;
  return {};
}

void Trace::Rotate() {
  // Closed before the rename, as Windows does not rename a file held open this way. The rename
  // replaces an earlier FILE.1, so one older file is kept.
  std::fclose(m_file);
  std::error_code error;
  std::filesystem::rename(m_path, m_path + ".1", error);
  m_file = std::fopen(m_path.c_str(), "wb");
  m_size = 0;
  if (m_file == nullptr) m_on = false;
}

void Trace::Datagram(TraceDirection direction, std::string_view peer, const std::uint8_t* data,
                     std::uint32_t length) {
  const auto now =
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  FormatTraceRecord(m_record, now.time_since_epoch().count(), direction, peer, data, length);
  // A file that holds something already and would pass its cap with this record begins anew.
  if (m_maxBytes != 0 && m_file != stderr && m_size != 0 && m_size + m_record.size() > m_maxBytes) {
    Rotate();
    if (!m_on) return;
  }
  std::fwrite(m_record.data(), 1, m_record.size(), m_file);
  // Flushed per record, so the file can be followed while the relay runs.
  std::fflush(m_file);
  m_size += m_record.size();
}

}  // namespace qv::relay
