#include "relay/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace qv::relay {

namespace {

// systemd sets JOURNAL_STREAM when standard error goes to the journal.
const bool g_journal = std::getenv("JOURNAL_STREAM") != nullptr;

// "<3>" for an error: the journal's priority prefix.
const char* JournalPrefix(Priority priority) {
  switch (priority) {
    case Priority::Error: return "<3>";
    case Priority::Warning: return "<4>";
    case Priority::Info: break;
  }
  return "<6>";
}
// --log's file, unbuffered: a handler's write() then follows Log's lines in order.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
std::unique_ptr<std::FILE, FileCloser> g_file;
EventSink g_sink = nullptr;

// Appends what fits of text to a line of a fixed room.
class FixedLine {
 public:
  void Append(const char* text) {
    for (; *text != '\0' && m_length < sizeof m_text; ++text) m_text[m_length++] = *text;
  }
  // Exactly width digits, leading zeros included.
  void AppendNumber(long long number, int width) {
    char digits[20];
    for (int at = width - 1; at >= 0; --at, number /= 10) {
      digits[at] = static_cast<char>('0' + number % 10);
    }
    digits[width] = '\0';
    Append(digits);
  }
  // "2026-12-15T18:00:00Z " for seconds since 1970, through the civil calendar's arithmetic.
  void AppendStamp(long long seconds) {
    const long long days = seconds / 86400;
    const long long daySecond = seconds % 86400;
    const long long shifted = days + 719468;  // days since 0000-03-01
    const long long era = shifted / 146097;
    const long long dayOfEra = shifted - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    AppendNumber(year, 4);
    Append("-");
    AppendNumber(month, 2);
    Append("-");
    AppendNumber(day, 2);
    Append("T");
    AppendNumber(daySecond / 3600, 2);
    Append(":");
    AppendNumber(daySecond / 60 % 60, 2);
    Append(":");
    AppendNumber(daySecond % 60, 2);
    Append("Z ");
  }
  void Write(int fd) {
    if (m_length == sizeof m_text) --m_length;
    m_text[m_length++] = '\n';
    for (std::size_t sent = 0; sent < m_length;) {
      const ssize_t written = ::write(fd, m_text + sent, m_length - sent);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      sent += static_cast<std::size_t>(written);
    }
  }

 private:
  char m_text[512];
  std::size_t m_length = 0;
};

}  // namespace

std::string Escaped(std::string_view event) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(event.size());
  for (const char c : event) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          escaped += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

void LogFromHandler(Priority priority, std::initializer_list<const char*> parts) {
  const int savedErrno = errno;
  FixedLine line;
  // time() is async-signal-safe, gmtime() is not.
  if (g_journal) {
    line.Append(JournalPrefix(priority));
  } else if (const std::time_t now = std::time(nullptr); now >= 0) {
    line.AppendStamp(now);
  }
  for (const char* part : parts) line.Append(part);
  line.Write(STDERR_FILENO);
  if (g_file) {
    // The file always carries the time stamp, which the journal's lines leave out.
    FixedLine stamped;
    if (const std::time_t now = std::time(nullptr); now >= 0) stamped.AppendStamp(now);
    for (const char* part : parts) stamped.Append(part);
    stamped.Write(fileno(g_file.get()));
  }
  errno = savedErrno;
}

void Log(const std::string& event, Priority priority) {
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "";
  if (const std::tm* utc = std::gmtime(&now)) {
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", utc);
  }
  std::string text = Escaped(event);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // The journal stamps its lines itself and takes their priority from the prefix.
  const std::string line = (g_journal ? JournalPrefix(priority) : stamp) + text + '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  if (g_file) std::fputs((stamp + text + '\n').c_str(), g_file.get());
  if (g_sink != nullptr) g_sink(priority, text);
}

std::string LogToFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return std::strerror(errno);
  std::setvbuf(file, nullptr, _IONBF, 0);
  g_file.reset(file);
  return {};
}

void SetEventSink(EventSink sink) { g_sink = sink; }

}  // namespace qv::relay
