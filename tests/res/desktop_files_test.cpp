#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/res/run_program.h"
#include "tests/res/temp_dir.h"

namespace {

constexpr const char* kDesktopFile = "share/applications/io.github.quorvellin.Quorvellin.desktop";
constexpr const char* kMetainfoFile = "share/metainfo/io.github.quorvellin.Quorvellin.metainfo.xml";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The desktop files as "cmake --install" puts them under a fresh prefix.
class DesktopInstall : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    m_prefix = std::make_unique<qv::test::TempDir>();
    m_installed = qv::test::RunProgram({QV_CMAKE, "--install", QV_BUILD_DIR, "--component",
                                        "desktop", "--prefix", m_prefix->Path().string()}) == 0;
  }
  static void TearDownTestSuite() { m_prefix.reset(); }

  void SetUp() override { ASSERT_TRUE(m_installed) << "cmake --install failed"; }

  static std::filesystem::path Installed(const std::string& relative) {
    return m_prefix->Path() / relative;
  }

 private:
  static inline std::unique_ptr<qv::test::TempDir> m_prefix;
  static inline bool m_installed = false;
};

struct LineCase {
  const char* name;
  const char* file;
  const char* text;  // a whole line of the file
};

class DesktopLine : public DesktopInstall, public testing::WithParamInterface<LineCase> {};

TEST_P(DesktopLine, IsPresent) {
  const LineCase& c = GetParam();
  const std::string content = ReadFile(Installed(c.file));
  ASSERT_FALSE(content.empty()) << c.file << " not installed";
  EXPECT_NE(("\n" + content).find("\n" + std::string(c.text) + "\n"), std::string::npos)
      << c.file << ":\n"
      << content;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DesktopLine,
    testing::Values(
        LineCase{"EntryName", kDesktopFile, "Name=Quorvellin"},
        LineCase{"EntryExec", kDesktopFile, "Exec=Quorvellin"},
        LineCase{"EntryIcon", kDesktopFile, "Icon=quorvellin"},
        LineCase{"EntryCategories", kDesktopFile, "Categories=Network;Utility;"},
        LineCase{"MetainfoId", kMetainfoFile, "  <id>io.github.quorvellin.Quorvellin</id>"},
        LineCase{"MetainfoLaunchable", kMetainfoFile,
                 "  <launchable type=\"desktop-id\">io.github.quorvellin.Quorvellin.desktop"
                 "</launchable>"},
        LineCase{"MetainfoRelease", kMetainfoFile,
                 "    <release version=\"1.0.0.1\" date=\"2026-12-15\"/>"},
        LineCase{"MetainfoBinary", kMetainfoFile, "    <binary>Quorvellin</binary>"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

struct IconCase {
  const char* name;
  std::uint32_t size;
};

class InstalledIcon : public DesktopInstall, public testing::WithParamInterface<IconCase> {};

TEST_P(InstalledIcon, IsTheExportOfItsThemeSize) {
  const std::string size = std::to_string(GetParam().size) + "x" + std::to_string(GetParam().size);
  const std::string installed =
      ReadFile(Installed("share/icons/hicolor/" + size + "/apps/quorvellin.png"));
  ASSERT_FALSE(installed.empty());
  EXPECT_EQ(installed, ReadFile(std::filesystem::path(QV_ICONS_DIR) / size / "quorvellin.png"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, InstalledIcon,
                         testing::Values(IconCase{"Small", 16}, IconCase{"Large", 32}),
                         [](const testing::TestParamInfo<IconCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
