// The README's package command, as written, from the source tree: the build it configures makes
// the package without building a test, so the tests' compiler warnings never stop it.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tests/guide/guide_commands.h"
#include "tests/support/temp_dir.h"

namespace {

// The line with its build folder named "build" moved to folder, and ninja told to only say what
// it would run.
std::string DryRunIn(const std::string& line, const std::string& folder) {
  std::istringstream words(line);
  std::ostringstream moved;
  const char* separator = "";
  for (std::string word; words >> word; separator = " ") {
    moved << separator;
    if (word == "build") {
      moved << std::quoted(folder);
    } else {
      moved << word;
    }
  }
  moved << " -- -n\n";
  return moved.str();
}

TEST(PackageCommand, BuildsTheProgramsAndNoTest) {
  const std::vector<qv::test::CodeBlock> blocks = qv::test::CodeBlocks(QV_SOURCE_DIR "/README.md");
  const std::string block = qv::test::FindBlock(blocks, "sh", "--target package").text;
  const std::string line = block.substr(0, block.find('\n'));
  ASSERT_NE(line.find("--target package"), std::string::npos) << block;

  const qv::test::TempDir home;
  const qv::test::ScriptRun run = qv::test::RunLines(
      DryRunIn(line, (home.Path() / "build").string()), QV_SOURCE_DIR, home.Path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("shell/Quorvellin"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("relay/quorvellin-relay"), std::string::npos) << run.output;
  for (const char* folder : {" tests/", " bench/"}) {
    EXPECT_EQ(run.output.find(folder), std::string::npos) << folder << " is built:\n" << run.output;
  }
}

}  // namespace
