/*
 * Runs the resource script generator as a child process on version records written to a temporary
 * folder, then checks its exit code, its complaint and the script and icon it leaves there.
 * ResourceScript covers the form that takes a manifest, ConsoleScript the "--console" form with
 * replacement strings, and a plain test the wrong number of arguments. The tables hold good and
 * bad input alike: rows that expect a failure stop once the complaint is checked, the others go on
 * to read the script.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads without translating line ends, which the searched pieces span. A file that cannot be
// opened comes back as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A version record handed to the generator (none: the file is missing), and what comes of it: the
// exit code, and a piece of the script or of the complaint on standard error.
struct RecordCase {
  const char* name;
  // No value means that the file is never created, which differs from a record that exists but is
  // empty.
  std::optional<std::string> versionIni;
  int exitCode;
  std::string scriptPiece;
  std::string errorPiece;
};

class ResourceScript : public testing::TestWithParam<RecordCase> {};

TEST_P(ResourceScript, WritesTheRecordOrSaysWhatIsWrong) {
  const RecordCase& param = GetParam();
  qv::test::TempDir dir;
  const std::filesystem::path script = dir.Path() / "quorvellin.rc";
  const std::filesystem::path versionIni = dir.Path() / "version.ini";
  // The temporary stream closes at the end of the statement, so the record is on disk before the
  // generator starts. Without a record the path is still passed, but names no file.
  if (param.versionIni) std::ofstream(versionIni) << *param.versionIni;
  // Nothing here creates this file: the test just expects its path in the script. The space in the
  // folder's name shows that the path is kept whole within its quotes.
  const std::string manifest = "/a folder/quorvellin.manifest";

  const qv::test::ChildResult run = qv::test::RunChild(
      {QV_RESOURCE_SCRIPT, script.string(), dir.Path().string(), versionIni.string(), manifest});
  ASSERT_EQ(run.exitCode, param.exitCode) << run.errors;
  // Stands before the early return, so standard error is checked for rows that succeed as well as
  // for those that fail.
  EXPECT_NE(run.errors.find(param.errorPiece), std::string::npos) << run.errors;
  if (param.exitCode != 0) return;

  const std::string text = ReadFile(script);
  EXPECT_NE(text.find(param.scriptPiece), std::string::npos) << text;
  // The rest of the script, whatever the record: texts in UTF-8, the icon written beside it, the
  // manifest named where it is.
  EXPECT_NE(text.find("\n#pragma code_page(65001)\nLANGUAGE 0x09, 0x01\n"), std::string::npos);
  const std::filesystem::path icon = dir.Path() / "icon_128.ico";
  EXPECT_NE(text.find("128 ICON \"" + icon.string() + "\"\n"), std::string::npos) << text;
  EXPECT_EQ(ReadFile(icon), ReadFile(QV_APP_ICO_FILE));
  // Type 24 is RT_MANIFEST, the resource type under which Windows looks for an application
  // manifest.
  EXPECT_NE(text.find("1 24 \"" + manifest + "\"\n"), std::string::npos) << text;
}

const RecordCase kRecordCases[] = {
    {"Record",
     "[FixedFileInfo]\nFILEVERSION=1.2.3.4\nFILEDATE=0\nFILEOS=0x4\n"
     "[StringFileInfo 040904B0]\nCompanyName=a \"b\" \\c\nLegalTrademarks=\n"
     "[VarFileInfo]\nTranslation=0x0409, 1200\n",
     0,
     "1 VERSIONINFO\nFILEVERSION 1, 2, 3, 4\nFILEOS 0x4\nBEGIN\n"
     "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040904B0\"\n    BEGIN\n"
     "      VALUE \"CompanyName\", \"a \"\"b\"\" \\\\c\"\n      VALUE \"LegalTrademarks\", \"\"\n"
     "    END\n  END\n"
     "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x0409, 1200\n  END\nEND\n",
     ""},
    {"CommentsAndBlankLinesSkipped", "# the record\n\n[FixedFileInfo]\n\nFILEFLAGS=0\n# end\n", 0,
     "1 VERSIONINFO\nFILEFLAGS 0\nBEGIN\nEND\n", ""},
    {"DateNotZero", "[FixedFileInfo]\nFILEDATE=1\n", 1, "",
     "version.ini: FILEDATE must be 0, the only date a resource script gives\n"},
    {"LineNeitherHeaderNorEntry", "[FixedFileInfo]\nFILEVERSION\n", 1, "",
     "version.ini: neither a section header nor an entry: FILEVERSION\n"},
    {"EntryBeforeAnySection", "FILEVERSION=1.0.0.1\n", 1, "",
     "version.ini: neither a section header nor an entry: FILEVERSION=1.0.0.1\n"},
    {"RecordMissing", std::nullopt, 1, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Records, ResourceScript, testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two of the four arguments are given. The exit code is 2, apart from the 1 that the tables expect
// for a bad record, and the script must not have been created.
TEST(ResourceScriptUsage, FourArgumentsOrNothingWritten) {
  qv::test::TempDir dir;
  const std::filesystem::path script = dir.Path() / "quorvellin.rc";
  const qv::test::ChildResult run =
      qv::test::RunChild({QV_RESOURCE_SCRIPT, script.string(), dir.Path().string()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find("usage: resource_script <script.rc> <icon folder> <version.ini> "
                            "<manifest>\n"),
            std::string::npos)
      << run.errors;
  EXPECT_FALSE(std::filesystem::exists(script));
}

// A console program's script: the icon and the version record with the strings given replacing
// those of the record, nothing of the dialogs; a string the record does not have is refused.
struct ConsoleCase {
  const char* name;
  // Each is passed as an argument of its own, in the form name=value.
  std::vector<std::string> replacements;
  int exitCode;
  std::string piece;  // of the script, or of the complaint
};

class ConsoleScript : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleScript, TakesTheIconAndTheRecordWithItsNames) {
  const ConsoleCase& param = GetParam();
  qv::test::TempDir dir;
  const std::filesystem::path script = dir.Path() / "relay.rc";
  const std::filesystem::path versionIni = dir.Path() / "version.ini";
  // One fixed record serves all rows, so a row's outcome depends on its replacements alone.
  std::ofstream(versionIni) << "[FixedFileInfo]\nFILEVERSION=1.2.3.4\n"
                               "[StringFileInfo 040904B0]\nInternalName=Quorvellin\n"
                               "ProductName=Quorvellin Application\n";
  std::vector<std::string> command = {QV_RESOURCE_SCRIPT, "--console", script.string(),
                                      dir.Path().string(), versionIni.string()};
  // Replacements follow the fixed arguments; with none, the command ends at the version record.
  command.insert(command.end(), param.replacements.begin(), param.replacements.end());
  const qv::test::ChildResult run = qv::test::RunChild(command);
  ASSERT_EQ(run.exitCode, param.exitCode) << run.errors;
  if (param.exitCode != 0) {
    EXPECT_NE(run.errors.find(param.piece), std::string::npos) << run.errors;
    return;
  }
  const std::string text = ReadFile(script);
  EXPECT_NE(text.find(param.piece), std::string::npos) << text;
  EXPECT_NE(text.find("128 ICON \"" + (dir.Path() / "icon_128.ico").string() + "\"\n"),
            std::string::npos)
      << text;
  // The replacements concern strings, so the numeric version must come through as the record has
  // it.
  EXPECT_NE(text.find("FILEVERSION 1, 2, 3, 4\n"), std::string::npos) << text;
  // From here on the pieces must be absent: this form takes no manifest argument, so a "1 24 "
  // line would have nothing to name.
  EXPECT_EQ(text.find("DIALOG"), std::string::npos) << text;
  EXPECT_EQ(text.find("STRINGTABLE"), std::string::npos) << text;
  EXPECT_EQ(text.find("1 24 "), std::string::npos) << text;
}

// In NamesReplaced just InternalName changes, while ProductName keeps its value and its place
// after it. NoEqualsSign names a string that the record does have, yet is refused with the same
// complaint as an unknown one, because it gives no value.
const ConsoleCase kConsoleCases[] = {
    {"NamesReplaced",
     {"InternalName=quorvellin-relay"},
     0,
     "      VALUE \"InternalName\", \"quorvellin-relay\"\n"
     "      VALUE \"ProductName\", \"Quorvellin Application\"\n"},
    {"NothingReplaced", {}, 0, "      VALUE \"InternalName\", \"Quorvellin\"\n"},
    {"StringNotInTheRecord", {"Comments=x"}, 1, "not a string of the version record: Comments=x\n"},
    {"NoEqualsSign", {"InternalName"}, 1, "not a string of the version record: InternalName\n"},
};

INSTANTIATE_TEST_SUITE_P(Replacements, ConsoleScript, testing::ValuesIn(kConsoleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
