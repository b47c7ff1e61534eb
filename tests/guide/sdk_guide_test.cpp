// The SDK guide followed as written in a clone of the source tree: its own lines and sources, taken
// from the guide, build a converter, and the program loads it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/guide/guide_commands.h"
#include "tests/package/running_program.h"
#include "tests/res/run_program.h"
#include "tests/res/temp_dir.h"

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
  qv::test::RunningProgram program(installed.Path() / "Quorvellin", home.Path(),
                                   {"QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin",
                                    "HOME=" + home.Path().string(),
                                    "XDG_RUNTIME_DIR=" + home.Path().string()});
  ASSERT_TRUE(program.Started());
  const std::string loaded = (installed.Path() / "Quorvellin.so").string();
  EXPECT_TRUE(qv::test::WaitUntil([&] { return !program.Running() || program.Maps(loaded); }, 20s));
  EXPECT_TRUE(program.Maps(loaded)) << "the program did not load " << loaded;
  EXPECT_TRUE(program.Terminate(10s));
  // The entry is there under its plain name, so the status reads "In use".
  const fs::path symbols = home.Path() / "symbols";
  ASSERT_EQ(qv::test::RunProgram({"nm", "-D", "--defined-only", converter.string()},
                                 symbols.string()),
            0);
  std::ifstream in(symbols);
  const std::string listed(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(listed.find(" T CreateBlockB\n"), std::string::npos) << listed;
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SdkGuide,
    ::testing::Values(LanguageCase{"C", "c", "Upper-cases every datagram", "myconv.c",
                                   "cc -shared"},
                      LanguageCase{"CPlusPlus", "cpp", "Puts \"> \" before every datagram",
                                   "myconv.cpp", "c++ -shared"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
