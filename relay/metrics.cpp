/*
 * Turns a snapshot of the relay's counters into text and puts such a text on disk. FormatMetrics
 * drives one Exposition, which gathers the whole text in memory: Family sets the metric name that
 * the Sample calls after it use, so the order of the calls is the order of the lines.
 * WriteMetricsFile knows nothing of the format and reports failure by the string it returns, empty
 * on success.
 */
#include "relay/metrics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qv::relay {
namespace {

constexpr const char* kPrefix = "quorvellin_relay_";

// A label's value as the format quotes it.
std::string Quoted(const std::string& value) {
  // Backslash, quote and newline would end or break the quoted value, so they are escaped; other
  // bytes pass unchanged. A value a"b comes out as "a\"b".
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

class Exposition {
 public:
  explicit Exposition(const std::string& relay) : m_label("relay=" + Quoted(relay)) {}

  // Goes before the family's first Sample. The help text is written as it stands, so it must hold
  // no line break.
  void Family(const char* name, const char* type, const char* help) {
    m_name = std::string(kPrefix) + name;
    m_text += "# HELP " + m_name + ' ' + help + "\n# TYPE " + m_name + ' ' + type + '\n';
  }
  // A sample of the family last named, with labels of its own after the relay's.
  void Sample(std::uint64_t value, const std::string& labels = {}) {
    // The extra labels come ready made as name="value", with their value already quoted. For relay
    // 2000 a line reads quorvellin_relay_dropped_datagrams_total{relay="2000",reason="refused"} 3.
    m_text += m_name + '{' + m_label + (labels.empty() ? "" : "," + labels) + "} " +
              std::to_string(value) + '\n';
  }
  std::string& Text() { return m_text; }

 private:
  std::string m_label;
  std::string m_name;
  std::string m_text;
};

}  // namespace

std::string FormatMetrics(const std::string& relay, const std::string& version,
                          const MetricsSample& sample) {
  const Counters& c = sample.counters;
  Exposition out(relay);
  out.Family("received_datagrams_total", "counter", "Datagrams received from the UDP port.");
  out.Sample(c.received);
  out.Family("received_bytes_total", "counter", "Bytes of the datagrams received.");
  out.Sample(c.receivedBytes);
  out.Family("written_datagrams_total", "counter", "Datagrams written whole to the line.");
  out.Sample(c.written);
  out.Family("written_bytes_total", "counter", "Bytes written to the line, after the converter.");
  out.Sample(c.writtenBytes);
  out.Family("dropped_datagrams_total", "counter", "Datagrams not written, by reason.");
  // Samples of one family differ by their reason label; two with the same labels would be the same
  // series twice.
  out.Sample(c.notSent, "reason=\"refused\"");
  out.Sample(c.dropped, "reason=\"line_away\"");
  out.Sample(c.systemDropped, "reason=\"receive_buffer_full\"");
  // Without a count the series is left out, not written as 0.
  if (c.refused) out.Sample(*c.refused, "reason=\"allow_list\"");
  if (const std::optional<ReturnCounters>& back = c.returned) {
    out.Family("line_read_bytes_total", "counter", "Bytes read from the line to send back.");
    out.Sample(back->readBytes);
    out.Family("sent_datagrams_total", "counter", "Datagrams sent back to the network.");
    out.Sample(back->sent);
    out.Family("sent_bytes_total", "counter", "Bytes of the datagrams sent back.");
    out.Sample(back->sentBytes);
    out.Family("not_sent_back_total", "counter", "Datagrams from the line not sent, by reason.");
    out.Sample(back->noPeer, "reason=\"no_peer\"");
    out.Sample(back->sendFailed, "reason=\"send_failed\"");
    out.Family("line_cuts_total", "counter", "Datagrams cut from the line's bytes, by reason.");
    out.Sample(back->cutAtGap, "reason=\"gap\"");
    out.Sample(back->cutAtDelimiter, "reason=\"delimiter\"");
    out.Sample(back->cutAtSize, "reason=\"size\"");
  }
  out.Family("reconnects_total", "counter", "Times the line came back after it went away.");
  out.Sample(c.reconnects);
  out.Family("line_present", "gauge", "1 while the line is there, 0 while it is away.");
  out.Sample(sample.linePresent ? 1 : 0);
  out.Family("start_time_seconds", "gauge", "When the relay started, in seconds since 1970.");
  out.Sample(static_cast<std::uint64_t>(sample.startTime));
  out.Family("build_info", "gauge", "The relay's version, as a label; always 1.");
  out.Sample(1, "version=" + Quoted(version));
  // Text() gives a reference to a member, so without the move the whole text would be copied.
  return std::move(out.Text());
}

std::string WriteMetricsFile(const std::string& path, const std::string& text) {
  // The temporary file lies in the same folder as the target, which lets the rename replace it in
  // one step.
  const std::string temporary = path + ".tmp";
  // Binary mode keeps the line ends as a bare \n on Windows too.
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return temporary + ": " + std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Kept now because fclose may change errno.
  const int writeError = errno;
  // fclose comes first in the condition so that the file is closed even after a short write. It
  // also flushes the buffer, so a full disk may show only here.
  if (std::fclose(file) != 0 || !written) {
    std::remove(temporary.c_str());
    return temporary + ": " + std::strerror(written ? errno : writeError);
  }
  std::error_code error;
  // The overload with an error code reports failure without throwing.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::remove(temporary.c_str());
    return path + ": " + error.message();
  }
  return {};
}

}  // namespace qv::relay
