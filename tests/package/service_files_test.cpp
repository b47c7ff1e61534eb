// The files that make the headless relay a service, checked with the tools that read them: the
// systemd unit with systemd-analyze (as an instance, its command pointed at the built relay), the
// manual page with man, the example configuration with the relay itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program_copy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kInstalledRelay = "/usr/bin/quorvellin-relay";
constexpr const char* kInstance = "quorvellin-relay@sign.service";
// systemd-analyze security's exposure, in tenths: 0 is the most confined, 100 not at all.
constexpr int kExposureTenths = 13;
constexpr int kDeviceDoesNotOpen = 69;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command line with the arguments given as "$1"...; its standard output and error
// together.
qv::test::ChildResult RunShell(const std::string& commandLine,
                               const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"sh", "-c", commandLine + " 2>&1", "sh"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return qv::test::RunChild(argv, qv::test::ChildOptions().PipeOutput());
}

// The unit as an instance in a folder of its own, running the built relay, beside a manual
// folder that holds the relay's page, which the unit's documentation names.
class ServiceUnit : public testing::Test {
 protected:
  void SetUp() override {
    std::string unit = ReadFile(QV_SERVICE_UNIT);
    const std::size_t command = unit.find(kInstalledRelay);
    ASSERT_NE(command, std::string::npos) << "the unit does not run " << kInstalledRelay;
    unit.replace(command, std::string(kInstalledRelay).size(), QV_RELAY_PROGRAM);
    std::ofstream(m_dir.Path() / kInstance) << unit;
    fs::create_directories(m_dir.Path() / "man" / "man1");
    fs::copy_file(QV_MAN_PAGE, m_dir.Path() / "man" / "man1" / "quorvellin-relay.1");
  }

  fs::path Unit() const { return m_dir.Path() / kInstance; }
  fs::path ManFolder() const { return m_dir.Path() / "man"; }

 private:
  qv::test::TempDir m_dir;
};

TEST_F(ServiceUnit, VerifiesAsAnInstance) {
  const qv::test::ChildResult verify =
      RunShell("MANPATH=\"$1\" systemd-analyze verify \"$2\"", {ManFolder(), Unit()});
  EXPECT_EQ(verify.exitCode, 0) << verify.output;
  EXPECT_EQ(verify.output, "");
}

TEST_F(ServiceUnit, ExposureStaysAsConfined) {
  const qv::test::ChildResult security =
      RunShell("systemd-analyze security --offline=true --threshold=\"$1\" \"$2\"",
               {std::to_string(kExposureTenths), Unit()});
  EXPECT_EQ(security.exitCode, 0) << security.output;
}

TEST(ManPage, RendersWithoutWarnings) {
  const qv::test::ChildResult man =
      RunShell("MANWIDTH=80 man --warnings -l \"$1\" 2>&1 >/dev/null", {QV_MAN_PAGE});
  EXPECT_EQ(man.exitCode, 0);
  EXPECT_EQ(man.output, "");
}

// Every option that --help lists has an entry of its own in the list of options (roff writes
// each dash as "\-").
TEST(ManPage, DocumentsEveryOptionOfTheRelay) {
  const qv::test::ChildResult help = RunShell("\"$1\" --help", {QV_RELAY_PROGRAM});
  ASSERT_EQ(help.exitCode, 0) << help.output;
  const std::regex option("--([a-z][a-z-]*)");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(help.output.begin(), help.output.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert((*it)[1]);
  }
  EXPECT_GE(options.size(), 10u) << help.output;
  const std::string page = ReadFile(QV_MAN_PAGE);
  for (std::string name : options) {
    std::string roff = "\\-\\-";
    for (const char c : name) {
      roff += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    const bool entry = page.find(".TP\n.B " + roff + "\n") != std::string::npos ||
                       page.find(".TP\n.BI " + roff + " ") != std::string::npos;
    EXPECT_TRUE(entry) << "--" << name << " has no entry";
  }
}

// Every exit code the relay has is explained in the page's list of them.
TEST(ManPage, DocumentsEveryExitCodeOfTheRelay) {
  const std::string codes = ReadFile(QV_EXIT_CODES);
  const std::regex code(R"(inline constexpr int kExit\w+ = (\d+);)");
  const std::string page = ReadFile(QV_MAN_PAGE);
  const std::size_t list = page.find(".SH \"EXIT STATUS\"");
  ASSERT_NE(list, std::string::npos);
  const std::string exitStatus = page.substr(list, page.find(".SH", list + 1) - list);
  int found = 0;
  for (auto it = std::sregex_iterator(codes.begin(), codes.end(), code);
       it != std::sregex_iterator(); ++it, ++found) {
    const std::string entry = ".TP\n.B " + (*it)[1].str() + "\n";
    EXPECT_NE(exitStatus.find(entry), std::string::npos)
        << "exit code " << (*it)[1] << " has no entry";
  }
  EXPECT_GT(found, 0) << "no exit codes read from " << QV_EXIT_CODES;
}

// --broadcast's help says what the option does, in the words of the page: it sets the socket's
// option; broadcast datagrams arrive either way.
TEST(ManPage, AndHelpSayWhatBroadcastDoes) {
  const qv::test::ChildResult help = RunShell("\"$1\" --help", {QV_RELAY_PROGRAM});
  ASSERT_EQ(help.exitCode, 0) << help.output;
  const std::string said = "Set the socket's broadcast option, as the dialog's check box does";
  const std::size_t option = help.output.find("--broadcast ");
  ASSERT_NE(option, std::string::npos) << help.output;
  EXPECT_EQ(help.output.find(said, option), help.output.find_first_not_of(' ', option + 11))
      << help.output;
  EXPECT_NE(ReadFile(QV_MAN_PAGE).find(".B \\-\\-broadcast\n" + said), std::string::npos);
}

// The example as shipped, with only the device overridden by one that is not there: the relay
// reads it, gets as far as opening the line, and fails there. It names no converter, so the relay
// runs as a copy of its own, where the search finds none.
TEST(ExampleConfiguration, IsReadByTheRelay) {
  const qv::test::TempDir dir;
  const qv::test::ChildResult run =
      RunShell("\"$1\" --config \"$2\" --port \"$3\" --device \"$4\"",
               {qv::test::CopyProgram(QV_RELAY_PROGRAM, dir.Path()).string(), QV_EXAMPLE_CONFIG,
                std::to_string(qv::test::FreeUdpPort()), (dir.Path() / "no-such-tty").string()});
  EXPECT_EQ(run.exitCode, kDeviceDoesNotOpen) << run.output;
  EXPECT_NE(run.output.find("no-such-tty"), std::string::npos) << run.output;
}

}  // namespace
