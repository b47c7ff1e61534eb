// What the relay's tests share: the line the relay writes to, the converters, the log's counters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty.h"

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text);
// A path of the build machine as the tests' platform names it (under Wine: on drive Z:).
std::string HostPath(const std::string& path);
// A test converter built beside the tests, by name ("b_append10").
std::string ConverterPath(const std::string& name);
// The options that point the relay at the test's line: the pseudo-terminal's path on Linux, a COM
// port that the Wine runner mapped to its line on Windows.
std::vector<std::string> LineOptions(const Pty& pty);
// The counters the relay logged last: received, written, not sent, dropped (datagrams); empty
// when it logged none.
std::vector<std::uint64_t> LastCounters(const std::string& log);

// A folder of its own for one test, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace qv::test
