// What the framework derives from the executable's name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ui/exe_path.h"
#include "tests/ui/run_process.h"

namespace qv::ui {
namespace {

struct PathCase {
  const char* path;
  const char* title;
  const char* helpFile;
};

TEST(ExecutableNames, TitleAndHelpFile) {
  const PathCase cases[] = {
      {"C:/Program Files/Quorvellin.EXE", "Quorvellin", "C:/Program Files/Quorvellin.HLP"},
      {"/usr/bin/quorvellin", "quorvellin", "/usr/bin/quorvellin.HLP"},
      {"/opt/q.d/relay", "relay", "/opt/q.d/relay.HLP"},  // a dot in a directory is no extension
      {"/opt/relay.tar.bin", "relay.tar", "/opt/relay.tar.HLP"},
      {"/opt/.relay", ".relay", "/opt/.relay.HLP"},
      {"relay", "relay", "relay.HLP"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(TitleFromPath(c.path), c.title) << c.path;
    EXPECT_EQ(HelpFilePathFromPath(c.path), c.helpFile) << c.path;
  }
}

TEST(ExecutableNames, CopyNamedRelayIsTitledRelay) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("qv_ui_title_" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  const std::filesystem::path relay = directory / "relay";
  std::filesystem::copy_file(QV_TITLE_PROBE, relay,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(relay, std::filesystem::perms::owner_all);

  const test::ProcessResult result = test::RunProcess(relay.string());
  std::filesystem::remove_all(directory);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "relay\n" + relay.string() + ".HLP\nrelay\n");
}

}  // namespace
}  // namespace qv::ui
