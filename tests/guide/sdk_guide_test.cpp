// The SDK guide followed as written in a clone of the source tree: its own lines and sources, taken
// from the guide, build a converter, and the program loads it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/guide/guide_commands.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct LanguageCase {
  const char* name;
  const char* language;      // of the guide's source block
  const char* sourceNeedle;  // a line of that block
  const char* sourceFile;    // the name the guide gives it
  const char* buildNeedle;   // a line of the guide's build block
};
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class SdkGuide : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(SdkGuide, FromASourceCloneBuildsAConverterTheProgramLoads) {
  const std::vector<qv::test::CodeBlock> blocks =
      qv::test::CodeBlocks(QV_SOURCE_DIR "/sdk/README.md");
  const std::string setup = qv::test::FindBlock(blocks, "sh", "sdk=$PWD/sdk").text;
  const std::string build = qv::test::FindBlock(blocks, "sh", GetParam().buildNeedle).text;
  const std::string source =
      qv::test::FindBlock(blocks, GetParam().language, GetParam().sourceNeedle).text;
  ASSERT_FALSE(setup.empty() || build.empty() || source.empty());

  // The setup makes the converter's folder; the reader writes the source there and builds.
  const qv::test::TempDir home;
  const qv::test::ScriptRun made = qv::test::RunLines(setup, QV_SOURCE_DIR, home.Path());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const fs::path folder = home.Path() / "myconv";
  ASSERT_TRUE(fs::is_directory(folder)) << made.output;
  std::ofstream(folder / GetParam().sourceFile) << source;
  const qv::test::ScriptRun built = qv::test::RunLines(setup + build, QV_SOURCE_DIR, home.Path());
  ASSERT_EQ(built.exitCode, 0) << built.output;
  const fs::path converter = folder / "Quorvellin.so";
  ASSERT_TRUE(fs::is_regular_file(converter)) << built.output;

  // Beside a copy of the program, where it looks first.
  const qv::test::TempDir installed;
  fs::copy_file(QV_PROGRAM, installed.Path() / "Quorvellin");
  fs::copy_file(converter, installed.Path() / "Quorvellin.so");
  std::unique_ptr<qv::test::ChildProcess> program;
  ASSERT_NO_THROW(program = std::make_unique<qv::test::ChildProcess>(
                      std::vector<std::string>{(installed.Path() / "Quorvellin").string()},
                      qv::test::ChildOptions()
                          .Environment({"QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin",
                                        "HOME=" + home.Path().string(),
                                        "XDG_RUNTIME_DIR=" + home.Path().string()})
                          .WorkingDirectory(home.Path())));
  const std::string loaded = (installed.Path() / "Quorvellin.so").string();
  EXPECT_TRUE(
      qv::test::WaitUntil([&] { return program->HasExited() || program->Maps(loaded); }, 20s));
  EXPECT_TRUE(program->Maps(loaded)) << "the program did not load " << loaded;
  EXPECT_TRUE(program->Stop(SIGTERM, 10s));
  // The entry is there under its plain name, so the status reads "In use".
  const qv::test::ChildResult symbols =
      qv::test::RunChild({"nm", "-D", "--defined-only", converter.string()});
  ASSERT_EQ(symbols.exitCode, 0);
  const std::string& listed = symbols.output;
  EXPECT_NE(listed.find(" T CreateBlockB\n"), std::string::npos) << listed;
}

INSTANTIATE_TEST_SUITE_P(Languages, SdkGuide,
                         ::testing::Values(LanguageCase{"C", "c", "Upper-cases every datagram",
                                                        "myconv.c", "cc -shared"},
                                           LanguageCase{"CPlusPlus", "cpp",
                                                        "Puts \"> \" before every datagram",
                                                        "myconv.cpp", "c++ -shared"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
