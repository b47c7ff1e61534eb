/*
 * Turns test inputs into the form the relay needs on the tests' platform and reads its counters
 * back from the log. ConverterPath goes through HostPath, so converter paths suit the platform
 * too. TempFolder ties a folder's life to an object.
 */
#include "tests/relay/relay_test_support.h"

#include <cinttypes>
#include <cstdio>
#include <random>
#include <system_error>

#include "tests/support/platform.h"

namespace qv::test {

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string HostPath(const std::string& path) {
  // Relative paths stay as they are; on Windows /opt/x becomes Z:\opt\x.
  if (kPlatform != Platform::Windows || !path.starts_with('/')) return path;
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

std::string ConverterPath(const std::string& name) {
  return HostPath(std::string(QV_RELAY_PLUGIN_DIR) + "/" + name + QV_RELAY_PLUGIN_SUFFIX);
}

std::vector<std::string> LineOptions(const Pty& pty) {
  if (kPlatform == Platform::Windows) return {"--com", "3"};
  return {"--device", pty.DevicePath()};
}

std::vector<std::uint64_t> LastCounters(const std::string& log) {
  // Searches from the end, so the latest report counts.
  const std::size_t at = log.rfind("received ");
  if (at == std::string::npos) return {};
  std::uint64_t received = 0, receivedBytes = 0, written = 0, writtenBytes = 0, notSent = 0,
                dropped = 0;
  // All six numbers must parse; the byte counts are read but not returned.
  if (std::sscanf(log.c_str() + at,
                  "received %" SCNu64 " datagrams (%" SCNu64 " bytes), written %" SCNu64
                  " (%" SCNu64 " bytes), not sent %" SCNu64 ", dropped %" SCNu64,
                  &received, &receivedBytes, &written, &writtenBytes, &notSent, &dropped) != 6) {
    return {};
  }
  return {received, written, notSent, dropped};
}

TempFolder::TempFolder() {
  std::random_device random;
  m_path = std::filesystem::temp_directory_path() / ("qv-relay-" + std::to_string(random()));
  std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // With an error code passed in, a failed removal doesn't throw out of the destructor.
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace qv::test
