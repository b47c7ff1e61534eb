// The version a Debian package carries: the version record's for a release (its commit tagged
// v<version>, or sources that are no git checkout), a snapshot's for any other commit, read from
// git repositories made for each row.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kVersion = "1.0.0.1";
// The rows' commits are made at this time (UTC), so that the snapshot's date is known.
constexpr const char* kCommitDate = "2026-12-15T23:30:00Z";

// Runs the shell's command line in folder, with $1... the arguments; its standard output.
qv::test::ChildResult Shell(const fs::path& folder, const std::string& commandLine,
                            const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && " + commandLine, folder.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return qv::test::RunChild(argv);
}

// A commit of its own in the repository in folder, at kCommitDate.
void Commit(const fs::path& folder) {
  const qv::test::ChildResult made =
      Shell(folder,
            "GIT_COMMITTER_DATE=\"$1\" GIT_AUTHOR_DATE=\"$1\" git -c user.name=t -c user.email=t@t "
            "commit -q --allow-empty -m commit",
            {kCommitDate});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
}

void Tag(const fs::path& folder, const std::string& tag) {
  ASSERT_EQ(Shell(folder, "git tag \"$1\"", {tag}).exitCode, 0);
}

// "1.0.0.1+git20261215.<the commit's short hash>".
std::string Snapshot(const fs::path& folder) {
  std::string hash = Shell(folder, "git rev-parse --short HEAD").output;
  while (!hash.empty() && hash.back() == '\n') hash.pop_back();
  return std::string(kVersion) + "+git20261215." + hash;
}

struct VersionCase {
  const char* name;
  bool checkout;           // the sources are a git checkout
  bool insideAnother;      // the sources are a folder inside another checkout
  const char* tag;         // on the last commit, or none
  bool commitAfterTheTag;  // one more commit once tagged
  bool snapshot;           // the version is a snapshot's; the record's otherwise
};

void PrintTo(const VersionCase& row, std::ostream* out) { *out << row.name; }

const VersionCase kVersionCases[] = {
    {"not_a_checkout", false, false, nullptr, false, false},
    {"unpacked_inside_another_checkout", false, true, nullptr, false, false},
    {"commit_without_a_tag", true, false, nullptr, false, true},
    {"commit_tagged_as_the_release", true, false, "v1.0.0.1", false, false},
    {"commit_tagged_as_another_release", true, false, "v1.0.0.0", false, true},
    {"commit_after_the_release", true, false, "v1.0.0.1", true, true},
};

class DebianVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(DebianVersion, OfTheSources) {
  const VersionCase& row = GetParam();
  const qv::test::TempDir folder("qv-debian-version-");
  fs::path sources = folder.Path();
  if (row.checkout || row.insideAnother) {
    ASSERT_EQ(Shell(folder.Path(), "git init -q .").exitCode, 0);
    Commit(folder.Path());
  }
  if (row.insideAnother) {
    sources /= "quorvellin-1.0.0.1";
    fs::create_directory(sources);
  }
  if (row.tag != nullptr) Tag(sources, row.tag);
  if (row.commitAfterTheTag) Commit(sources);
  const qv::test::ChildResult printed = qv::test::RunChild(
      {QV_CMAKE, "-DDEBIAN_CMAKE=" QV_DEBIAN_CMAKE, "-DSOURCE=" + sources.string(),
       std::string("-DVERSION=") + kVersion, "-P", QV_VERSION_SCRIPT});
  ASSERT_EQ(printed.exitCode, 0) << printed.errors;
  EXPECT_EQ(printed.errors, (row.snapshot ? Snapshot(sources) : std::string(kVersion)) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Rows, DebianVersion, testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
