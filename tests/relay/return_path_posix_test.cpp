// quorvellin-relay on POSIX: the line opened for writing only, as before, unless its bytes go back.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/relay/relay_test_support.h"
#include "tests/support/pty.h"
#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

// ---- How the device is opened: for writing only as before, unless the line's bytes go back.

struct OpenCase {
  const char* name;
  std::vector<std::string> options;
  int accessMode;
};

void PrintTo(const OpenCase& row, std::ostream* out) { *out << row.name; }

// The flags another process opened the path with, from /proc; nothing when none holds it.
std::optional<int> OpenFlagsOfOther(const std::string& path) {
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos ||
        pid == std::to_string(::getpid())) {
      continue;
    }
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ignored)) {
      if (std::filesystem::read_symlink(fd.path(), ignored) != path) continue;
      std::ifstream info(process.path() / "fdinfo" / fd.path().filename());
      for (std::string field; info >> field;) {
        if (field == "flags:") {
          std::string octal;
          info >> octal;
          return std::stoi(octal, nullptr, 8);
        }
      }
    }
  }
  return std::nullopt;
}

const OpenCase kOpenCases[] = {
    {"OneWayWritesOnly", {}, O_WRONLY},
    {"ReplyReadsToo", {"--reply"}, O_RDWR},
    {"SendToReadsToo", {"--send-to", "127.0.0.1:9"}, O_RDWR},
};

class RelayOpensTheLine : public ::testing::TestWithParam<OpenCase> {};

TEST_P(RelayOpensTheLine, ForWhatTheRunNeeds) {
  Pty line;
  std::vector<std::string> arguments = {"--device", line.DevicePath(), "--no-converter", "--port",
                                        std::to_string(FreeUdpPort())};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  RelayUnderTest relay(arguments);
  ASSERT_TRUE(relay.WaitForLog("relaying")) << relay.Log();
  const std::optional<int> flags = OpenFlagsOfOther(line.DevicePath());
  ASSERT_TRUE(flags) << "the relay holds no descriptor of " << line.DevicePath();
  EXPECT_EQ(*flags & O_ACCMODE, GetParam().accessMode);
  relay.Stop();
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayOpensTheLine, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
