/*
 * Reads the version record back out of the built program file in two ways and compares it with the
 * expected lines. One test extracts the section with objcopy and splits the raw bytes, the other
 * parses the strings that readelf prints. Both compare whole vectors, so a missing, extra or
 * misplaced line fails.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// The record, line by line, as the program file must carry it.
const std::vector<std::string> kRecord = {
    "[FixedFileInfo]",
    "FILEVERSION=1.0.0.1",
    "PRODUCTVERSION=1.0.0.1",
    "FILEFLAGSMASK=0x3F",
    "FILEFLAGS=0",
    "FILEOS=0x4",
    "FILETYPE=0x1",
    "FILESUBTYPE=0",
    "FILEDATE=0",
    "[StringFileInfo 040904B0]",
    "CompanyName=",
    "FileDescription=Quorvellin MFC Application",
    "FileVersion=1, 0, 0, 1",
    "InternalName=Quorvellin",
    "LegalCopyright=Copyright (C) 2026 the Quorvellin developers",
    "LegalTrademarks=",
    "OriginalFilename=Quorvellin.EXE",
    "ProductName=Quorvellin Application",
    "ProductVersion=1, 0, 0, 1",
    "[VarFileInfo]",
    "Translation=0x0409, 1200",
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(VersionRecord, ProgramFileCarriesEveryLineInOrder) {
  qv::test::TempDir dir;
  const std::filesystem::path section = dir.Path() / "qv_version.bin";
  ASSERT_EQ(qv::test::RunChild({QV_OBJCOPY, "-O", "binary", "--only-section=.qv_version",
                                QV_VERSION_PROGRAM, section.string()})
                .exitCode,
            0);

  // One NUL-terminated line each.
  const std::string bytes = ReadFile(section);
  ASSERT_FALSE(bytes.empty()) << "no section .qv_version in " << QV_VERSION_PROGRAM;
  // Checked separately, since getline would also accept a last line without its NUL.
  ASSERT_EQ(bytes.back(), '\0');
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  // Splits at NUL; the last one ends its line and adds no empty entry.
  for (std::string line; std::getline(in, line, '\0');) {
    lines.push_back(line);
  }
  EXPECT_EQ(lines, kRecord);
}

TEST(VersionRecord, ReadelfListsEveryLine) {
  const qv::test::ChildResult readelf =
      qv::test::RunChild({QV_READELF, "-p", ".qv_version", QV_VERSION_PROGRAM});
  ASSERT_EQ(readelf.exitCode, 0);

  // readelf prints "  [ offset]  line" for each string of the section.
  std::vector<std::string> lines;
  std::istringstream in(readelf.output);
  for (std::string row; std::getline(in, row);) {
    // The first match closes the offset, even when the line itself begins with a bracket, as in "
    // [     0]  [FixedFileInfo]". Skipping three characters leaves the line; rows without this
    // form are passed over.
    const std::size_t close = row.find("]  ");
    if (row.starts_with("  [") && close != std::string::npos) {
      lines.push_back(row.substr(close + 3));
    }
  }
  EXPECT_EQ(lines, kRecord);
}

}  // namespace
