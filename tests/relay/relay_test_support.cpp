/*
 * Runs the relay as a child process for the tests and reads results back out of its log. The
 * constructor builds the command and sends standard error to relay.log in a temporary folder. Log
 * rereads that whole file on every call, and WaitForLog polls it while watching for the child's
 * exit. The counter parsers are plain functions over such a text, so they see only what had been
 * logged when it was read.
 */
#include "tests/relay/relay_test_support.h"

#include <signal.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

#include "tests/support/platform.h"

namespace qv::test {
namespace {

// The relay's command after the words given: the emulator's words first when the tests run
// under one.
std::vector<std::string> RelayCommand(const std::vector<std::string>& arguments,
                                      std::vector<std::string> command) {
  std::istringstream words(QV_RELAY_COMMAND);
  // The setting holds words separated by '|', so a word may contain spaces. Only these words go
  // through HostPath; the caller's arguments are appended unchanged.
  for (std::string word; std::getline(words, word, '|');) command.push_back(HostPath(word));
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string HostPath(const std::string& path) {
  // On Windows "/tmp/a" becomes "Z:\tmp\a"; a relative path keeps its slashes.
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
  const std::size_t at = log.rfind("received ");
  if (at == std::string::npos) return {};
  // "1 datagram (1 byte)", "2 datagrams (9 bytes)".
  static const std::regex kCounters(
      R"(^received (\d+) datagrams? \(\d+ bytes?\), written (\d+) \(\d+ bytes?\), )"
      R"(not sent (\d+), dropped (\d+))");
  std::smatch found;
  // Starts at "received ", so the pattern's ^ holds whatever precedes it on the line. Without a
  // newline the count is huge and substr stops at the end of the log.
  const std::string line = log.substr(at, log.find('\n', at) - at);
  if (!std::regex_search(line, found, kCounters)) return {};
  std::vector<std::uint64_t> counters;
  // Group 0 is the whole match, so the counters start at 1.
  for (std::size_t group = 1; group <= 4; ++group) {
    counters.push_back(std::stoull(found[group].str()));
  }
  return counters;
}

std::optional<std::uint64_t> LastSystemDrops(const std::string& log) {
  const std::size_t counters = log.rfind("received ");
  const std::string_view label = ", dropped by the system ";
  // With no counters line the search starts at the end of the log and finds nothing.
  const std::size_t at = log.find(label, counters == std::string::npos ? log.size() : counters);
  const std::size_t end = log.find('\n', counters);
  std::uint64_t dropped = 0;
  // A label beyond the newline belongs to a later line, not to these counters.
  if (at == std::string::npos || at > end ||
      std::sscanf(log.c_str() + at + label.size(), "%" SCNu64 " (receive buffer full)", &dropped) !=
          1) {
    return std::nullopt;
  }
  return dropped;
}

RelayUnderTest::RelayUnderTest(const std::vector<std::string>& arguments, Streams streams,
                               const std::vector<std::string>& runAs)
    : m_folder("qv-relay-"), m_child(RelayCommand(arguments, runAs), StartOptions(streams)) {}

// Called while m_child is being initialized, so it may use only m_folder, which is declared, and
// so built, before it.
ChildOptions RelayUnderTest::StartOptions(Streams streams) const {
  ChildOptions options;
  options.CloseOtherDescriptors();
  if (streams == Streams::Closed) return options.CloseStandardStreams();
  return options.ErrorsTo(m_folder.Path() / "relay.log");
}

std::string RelayUnderTest::Log() const {
  std::ifstream file(m_folder.Path() / "relay.log", std::ios::binary);
  std::string log{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Dropping '\r' lets the same expected text and '\n' searches work on both platforms.
  if (kPlatform == Platform::Windows) std::erase(log, '\r');
  return log;
}

bool RelayUnderTest::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Log().find(text) == std::string::npos) {
    // A relay that ended logs nothing more.
    if (std::chrono::steady_clock::now() > deadline || m_child.HasExited()) {
      // Reads once more: the relay may have written the text and ended after the loop's last read.
      return Log().find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void RelayUnderTest::Stop() { m_child.Stop(SIGTERM, std::chrono::seconds(20)); }

std::optional<int> RelayUnderTest::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!m_child.HasExited()) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return m_child.Wait();
}

std::optional<int> RunRelay(const std::vector<std::string>& arguments, std::string* log) {
  RelayUnderTest relay(arguments);
  const std::optional<int> code = relay.Wait();
  // Copied before return, when relay and its folder are destroyed.
  if (log != nullptr) *log = relay.Log();
  return code;
}

}  // namespace qv::test
