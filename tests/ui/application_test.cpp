// What the framework derives from the executable's name.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/exe_path.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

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

// The program is copied under a new name and run, so the name it prints must come from the running
// file's path, not from a built-in text.
TEST(ExecutableNames, CopyNamedRelayIsTitledRelay) {
  const test::TempDir directory("qv_ui_title_");
  const std::filesystem::path relay = directory.Path() / "relay";
  std::filesystem::copy_file(QV_TITLE_PROBE, relay,
                             std::filesystem::copy_options::overwrite_existing);
  // The owner needs the execute right, since the copy is started as a program below.
  std::filesystem::permissions(relay, std::filesystem::perms::owner_all);

  const test::ChildResult result = test::RunChild({relay.string()});

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "relay\n" + relay.string() + ".HLP\nrelay\n");
}

}  // namespace
}  // namespace qv::ui
