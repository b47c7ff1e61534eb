// A converter that never returns, in the dialog: the loop does not come back to carry a request
// to end the program out. A second request, or the deadline after the first, gives the line back
// (its settings and its exclusive flag) and ends the program by the signal. Each row runs this
// test program again as the program, whose loop the converter holds.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/converter.h"
#include "platform/ui/testing/qt/testing.h"
#include "res/resource_ids.h"
#include "shell/bridge_dialog.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/found_line.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
namespace ui = qv::ui::testing;

constexpr unsigned kCom = 6;
// Set for the program's run: the port it listens on.
constexpr const char* kProgramPort = "QV_HUNG_CONVERTER_PORT";

struct HungCase {
  const char* name;
  int first;
  int second;  // 0: none, the deadline ends the program
  int endsBy;
};
void PrintTo(const HungCase& c, std::ostream* os) { *os << c.name; }

class HungConverter : public qv::test::ShellTest, public ::testing::WithParamInterface<HungCase> {
 protected:
  // The program's side: the loop runs with the converter until a signal ends this process.
  static void RunTheLoop(const std::string& port) {
    const qv::ConverterLibrary library = qv::LoadConverterFile(QV_HUNG_CONVERTER);
    ASSERT_NE(library.createBlockB, nullptr) << qv::ConverterStateText(library.state);
    CBridgeDialog dialog;
    dialog.m_pfnCreateBlockB = library.createBlockB;
    ui::PostIdleAction([port] {
      ui::SetTextAccessibly(IDC_COM_PORT, std::to_string(kCom));
      ui::SetTextAccessibly(IDC_LISTEN_PORT, port);
      ui::ClickControl(IDC_START_LOOP);
    });
    dialog.DoModal();
    ADD_FAILURE() << "the loop came back";
    qv::FreeConverterLibrary(library.module);
  }
};

TEST_P(HungConverter, GivesTheLineBackAndEndsByTheSignal) {
  if (const char* port = std::getenv(kProgramPort)) return RunTheLoop(port);
  const HungCase& row = GetParam();
  qv::test::FoundLine line;
  const qv::test::DeviceMap map(kCom, line.pty.DevicePath());
  const std::uint16_t port = qv::test::FreeUdpPort();
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  qv::test::ChildProcess program(
      {fs::read_symlink("/proc/self/exe").string(),
       std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
      qv::test::ChildOptions()
          .ExtraEnvironment({std::string(kProgramPort) + "=" + std::to_string(port)})
          .CloseOtherDescriptors()
          .Quiet());
  // The converter marks the file the datagram names once it has it; the datagram goes again
  // until then, as the program may not listen yet.
  const qv::test::TempDir marks("qv-hung-");
  const fs::path entered = marks.Path() / "entered";
  const std::string name = entered.string();
  qv::test::UdpSender sender;
  for (int attempt = 0; attempt < 200 && !fs::exists(entered) && !program.HasExited(); ++attempt) {
    sender.Send(port, std::vector<std::uint8_t>(name.begin(), name.end()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(fs::exists(entered)) << "the converter was not entered";
  EXPECT_TRUE(line.Exclusive());
  EXPECT_FALSE(line.AsFound()) << "the program makes the line transparent";
  program.Signal(row.first);
  if (row.second != 0) program.Signal(row.second);
  ASSERT_TRUE(qv::test::WaitUntil([&] { return program.HasExited(); }, std::chrono::seconds(20)));
  EXPECT_EQ(program.EndSignal(), row.endsBy);
  EXPECT_TRUE(line.AsFound());
  EXPECT_FALSE(line.Exclusive());
}

// SIGINT comes first even should both be pending at once: the lower number is taken first.
INSTANTIATE_TEST_SUITE_P(Rows, HungConverter,
                         ::testing::Values(HungCase{"SigintThenSigterm", SIGINT, SIGTERM, SIGTERM},
                                           HungCase{"SigtermAlone", SIGTERM, 0, SIGTERM},
                                           HungCase{"Sigusr1Alone", SIGUSR1, 0, SIGUSR1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
