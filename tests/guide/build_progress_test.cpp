// ./run's build progress: a real ninja build's output passes through scripts/build_progress.sh,
// which counts the steps out and keeps the whole output in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BuildProgress, CountsTheStepsAndLogsEverything) {
  const qv::test::TempDir dir;
  const fs::path project = dir.Path() / "project";
  fs::create_directories(project);
  std::ofstream(project / "CMakeLists.txt")
      << "cmake_minimum_required(VERSION 3.20)\nproject(steps C)\n"
         "add_library(steps STATIC one.c two.c three.c)\n";
  for (const char* name : {"one", "two", "three"}) {
    std::ofstream(project / (std::string(name) + ".c"))
        << "int " << name << "(void) { return 1; }\n";
  }
  const fs::path build = dir.Path() / "build";
  ASSERT_EQ(
      qv::test::RunChild({"cmake", "-S", project.string(), "-B", build.string(), "-G", "Ninja"})
          .exitCode,
      0);
  const fs::path log = dir.Path() / "run.log";
  const qv::test::ChildResult shown = qv::test::RunChild(
      {"sh", "-c", "cmake --build \"$1\" 2>&1 | \"$2\" \"$3\"", "sh", build.string(),
       QV_SOURCE_DIR "/scripts/build_progress.sh", log.string()});
  ASSERT_EQ(shown.exitCode, 0);

  // Ninja's own lines, every one of them, are in the log.
  const std::string logged = ReadFile(log);
  std::smatch last;
  int steps = 0;
  const std::regex step(R"(\[(\d+)/(\d+)\])");
  for (auto it = std::sregex_iterator(logged.begin(), logged.end(), step);
       it != std::sregex_iterator(); ++it) {
    ++steps;
    last = *it;
  }
  ASSERT_GE(steps, 4) << logged;
  EXPECT_EQ(std::stoi(last[1]), steps) << logged;
  EXPECT_NE(logged.find("Linking C static library"), std::string::npos) << logged;
  // What the reader sees ends at the last step, and holds nothing of the build's own lines.
  const std::string& progress = shown.output;
  const std::string total = last[2];
  EXPECT_TRUE(progress.ends_with("building: step " + total + " of " + total + "\n")) << progress;
  EXPECT_EQ(progress.find("Building C object"), std::string::npos) << progress;
}

}  // namespace
