// One text for both platforms, the words of one chosen when it is built (res/platform_words.cmake):
// the other platform's parts and every marker gone, whole-line parts with their lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

struct WordsCase {
  const char* name;
  const char* platform;
  std::string text;
  // Decides how result is read: at 0 it is the whole output, otherwise a piece of standard error.
  int exitCode;
  std::string result;  // the text written, or a piece of the complaint
};

class PlatformWords : public testing::TestWithParam<WordsCase> {};

// Writes the text and a small CMake script that includes the module and calls qv_platform_file,
// then runs the script with "cmake -P".
TEST_P(PlatformWords, KeepsThePlatformsPartsAndDropsTheOthers) {
  const WordsCase& param = GetParam();
  qv::test::TempDir dir;
  const std::filesystem::path input = dir.Path() / "in.md";
  const std::filesystem::path output = dir.Path() / "out.md";
  const std::filesystem::path script = dir.Path() / "words.cmake";
  // Both streams are temporaries, closed at the end of their statements, so the files are complete
  // before the child process reads them.
  std::ofstream(input, std::ios::binary) << param.text;
  std::ofstream(script) << "cmake_minimum_required(VERSION 3.25)\ninclude(\"" QV_PLATFORM_WORDS
                           "\")\nqv_platform_file(\""
                        << param.platform << "\" \"" << input.string() << "\" \"" << output.string()
                        << "\")\n";
  const qv::test::ChildResult run = qv::test::RunChild({QV_CMAKE, "-P", script.string()});
  ASSERT_EQ(run.exitCode, param.exitCode) << run.errors;
  if (param.exitCode != 0) {
    EXPECT_NE(run.errors.find(param.result), std::string::npos) << run.errors;
    return;
  }
  std::ifstream written(output, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), param.result);
}

// Holds whole-line parts and parts within a line: for linux the last line becomes "On Linux; end."
// It must stay above kWordsCases, which copies it while the file's globals are initialized in
// order.
const std::string kBoth =
    "Start\n<!--linux-->\nstty -F /dev/ttyUSB0 9600\n<!--/linux-->\n<!--windows-->\n"
    "mode COM3: baud=9600\n<!--/windows-->\nOn<!--linux--> Linux<!--/linux--><!--windows--> "
    "Windows<!--/windows-->; end.\n";

// NoMarkers carries semicolons, brackets and a dollar sign, which CMake can treat as syntax, and
// expects them back unchanged. In BlankLinesAroundAPartDropped the blank line inside the part goes
// with it, while the one after the closing marker stays.
const WordsCase kWordsCases[] = {
    {"Linux", "linux", kBoth, 0, "Start\nstty -F /dev/ttyUSB0 9600\nOn Linux; end.\n"},
    {"Windows", "windows", kBoth, 0, "Start\nmode COM3: baud=9600\nOn Windows; end.\n"},
    {"NoMarkers", "windows", "a;b\n\nc [x] $y\n", 0, "a;b\n\nc [x] $y\n"},
    {"BlankLinesAroundAPartKept", "linux", "a\n<!--linux-->\n\nL\n<!--/linux-->\n\nb\n", 0,
     "a\n\nL\n\nb\n"},
    {"BlankLinesAroundAPartDropped", "windows", "a\n<!--linux-->\n\nL\n<!--/linux-->\n\nb\n", 0,
     "a\n\nb\n"},
    {"PartAtTheEnd", "linux", "a\n<!--windows-->\nb\n<!--/windows-->", 0, "a\n"},
    {"Unclosed", "linux", "a <!--windows-->b\n", 1, "<!--windows--> without its <!--/windows-->"},
    {"ClosedWithoutOpening", "linux", "a <!--/linux-->\n", 1,
     "<!--/linux--> without its <!--linux-->"},
    {"NoSuchPlatform", "macos", "a\n", 1, "no platform macos"},
};

INSTANTIATE_TEST_SUITE_P(Texts, PlatformWords, testing::ValuesIn(kWordsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
