/*
 * Installs the "desktop" component into a temporary prefix and checks the files that land there.
 * The install runs once for each test suite; its prefix and its outcome are static members of
 * DesktopInstall, which the parameterized fixtures inherit, and SetUp stops a test when the
 * install failed. The desktop entry and the metainfo file are searched for whole lines. The icons
 * are compared byte for byte with their sources, the PNG ones also by the size in their headers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kDesktopFile = "share/applications/io.github.quorvellin.quorvellin.desktop";
constexpr const char* kMetainfoFile = "share/metainfo/io.github.quorvellin.quorvellin.metainfo.xml";

// Binary mode keeps line ends and PNG bytes as they are on disk. A file that cannot be opened
// gives an empty string, not an error, so callers have to check for that themselves.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text's lines that end in a line end, without it.
std::vector<std::string> WholeLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline sets the end-of-file state when it runs out of text before a line end, so the eof test
  // drops an unfinished last line: "a\nb" gives a alone, "a\nb\n" gives both.
  for (std::string line; std::getline(in, line) && !in.eof();) lines.push_back(line);
  return lines;
}

// The desktop files as "cmake --install" puts them under a fresh prefix.
class DesktopInstall : public testing::Test {
 protected:
  // GoogleTest calls this before the first test of a suite, and the derived fixtures inherit it,
  // so each suite makes an install of its own. The outcome is only stored here; SetUp reports it.
  static void SetUpTestSuite() {
    m_prefix = std::make_unique<qv::test::TempDir>();
    m_installed = qv::test::RunChild({QV_CMAKE, "--install", QV_BUILD_DIR, "--component", "desktop",
                                      "--prefix", m_prefix->Path().string()})
                      .exitCode == 0;
  }
  // Ends the TempDir's life with the suite instead of leaving it to the destruction of statics at
  // program exit.
  static void TearDownTestSuite() { m_prefix.reset(); }

  // A fatal failure in SetUp keeps the test body from running, so a failed install is reported as
  // such and not as a missing file.
  void SetUp() override { ASSERT_TRUE(m_installed) << "cmake --install failed"; }

  // The path must be relative: joining an absolute one with / would discard the prefix.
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

// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// base beside the one from DesktopInstall.
class DesktopLine : public DesktopInstall, public testing::WithParamInterface<LineCase> {};

TEST_P(DesktopLine, IsPresent) {
  const LineCase& c = GetParam();
  const std::string content = ReadFile(Installed(c.file));
  // Tells a missing file apart from a missing line, which the search below would report alike.
  ASSERT_FALSE(content.empty()) << c.file << " not installed";
  const std::vector<std::string> lines = WholeLines(content);
  // Whole lines are compared, indentation included, so "GenericName=Quorvellin" would not pass for
  // "Name=Quorvellin".
  EXPECT_NE(std::ranges::find(lines, c.text), lines.end()) << c.file << ":\n" << content;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DesktopLine,
    testing::Values(
        LineCase{"EntryName", kDesktopFile, "Name=Quorvellin"},
        LineCase{"EntryExec", kDesktopFile, "Exec=Quorvellin"},
        LineCase{"EntryIcon", kDesktopFile, "Icon=quorvellin"},
        LineCase{"EntryCategories", kDesktopFile, "Categories=Network;"},
        LineCase{"MetainfoId", kMetainfoFile, "  <id>io.github.quorvellin.quorvellin</id>"},
        LineCase{"MetainfoLaunchable", kMetainfoFile,
                 "  <launchable type=\"desktop-id\">io.github.quorvellin.quorvellin.desktop"
                 "</launchable>"},
        LineCase{"MetainfoRelease", kMetainfoFile,
                 "    <release version=\"1.0.0.1\" date=\"2026-12-15\"/>"},
        LineCase{"MetainfoBinary", kMetainfoFile, "    <binary>Quorvellin</binary>"},
        LineCase{"MetainfoMetadataLicense", kMetainfoFile,
                 "  <metadata_license>CC0-1.0</metadata_license>"},
        LineCase{"MetainfoProjectLicense", kMetainfoFile,
                 "  <project_license>MIT</project_license>"},
        LineCase{"MetainfoHomepage", kMetainfoFile,
                 "  <url type=\"homepage\">https://github.com/quorvellin/quorvellin</url>"},
        LineCase{"MetainfoScreenshot", kMetainfoFile,
                 "      <image type=\"source\" width=\"221\" height=\"237\">"
                 "https://raw.githubusercontent.com/quorvellin/quorvellin/main/docs/demo.png"
                 "</image>"},
        LineCase{"MetainfoContentRating", kMetainfoFile, "  <content_rating type=\"oars-1.1\"/>"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Reads four bytes, highest first, as PNG stores its numbers: 00 00 01 00 gives 256. The cast to
// unsigned char matters where char is signed, since a byte of 0x80 or more would otherwise set all
// the higher bits. at() throws if the four bytes run past the end.
std::uint32_t Be32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
  }
  return value;
}

class InstalledIcon : public DesktopInstall, public testing::WithParamInterface<std::uint32_t> {};

TEST_P(InstalledIcon, IsAPngOfItsThemeSize) {
  const std::string size = std::to_string(GetParam()) + "x" + std::to_string(GetParam());
  const std::string installed =
      ReadFile(Installed("share/icons/hicolor/" + size + "/apps/quorvellin.png"));
  // The fields read below end at byte 24: 8 of signature, 4 of chunk length, 4 of chunk type, then
  // width and height with 4 each.
  ASSERT_GE(installed.size(), 24u);
  EXPECT_EQ(installed.substr(0, 8), "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(installed.substr(12, 4), "IHDR");
  EXPECT_EQ(Be32(installed, 16), GetParam());  // width
  EXPECT_EQ(Be32(installed, 20), GetParam());  // height
  EXPECT_EQ(installed, ReadFile(std::filesystem::path(QV_ICONS_DIR) / size / "quorvellin.png"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, InstalledIcon, testing::Values(16, 24, 32, 48, 64, 128, 256),
                         [](const testing::TestParamInfo<std::uint32_t>& info) {
                           return "Px" + std::to_string(info.param);
                         });

TEST_F(DesktopInstall, ScalableIconIsTheSvg) {
  const std::string installed =
      ReadFile(Installed("share/icons/hicolor/scalable/apps/quorvellin.svg"));
  // ReadFile gives an empty string for a missing file, so without this check two missing files
  // would compare equal.
  ASSERT_FALSE(installed.empty());
  EXPECT_NE(installed.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_EQ(installed, ReadFile(std::filesystem::path(QV_ICONS_DIR) / "scalable/quorvellin.svg"));
}

}  // namespace
