// Loading the converter library: where it is looked for, which files are refused, which entries
// count, the status text and what stays loaded. Each case runs a copy of the probe program in a
// fresh directory tree laid out like an installed program (see probe_sandbox.h).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/converter/probe_sandbox.h"
#include "tests/converter/relay.h"
#include "tests/converter/test_plugin.h"

namespace {

namespace fs = std::filesystem;
using qv::test::Hex;
using qv::test::ProbeSandbox;
using qv::test::TestPlugin;
using qv::test::TestPluginPath;
using qv::test::ToBytes;
using Dir = ProbeSandbox::Dir;

// A null name marks a placement that goes through PlaceGarbage, so it is told apart by comparing
// the pointer, never by comparing text.
constexpr const char* kGarbage = nullptr;
// Five bytes. It is also the default for what a row expects to be written, so a row without a
// working converter expects it back unchanged.
constexpr const char* kDatagram = "hello";
// The warning texts of the rows spell this number out as "uid 65534", so the two must change
// together.
constexpr uid_t kNobody = 65534;

// Order counts in a row's list: the first placement is the one that gets tampered with, and the
// one whose path replaces "$file" in the expected warning.
struct Placement {
  Dir dir;
  const char* plugin;  // a test converter's name, or kGarbage
};

// What is done to the first placement after it was made.
enum class Tamper {
  None,
  GroupWritableFile,
  WorldWritableFile,
  GroupWritableFolder,
  // The sticky bit does not excuse the converter's own folder: its row expects a refusal, while
  // the same mode on the folder above, StickyParentFolder, is expected to load.
  StickyWorldWritableFolder,
  FileOfAnotherUser,
  FolderOfAnotherUser,
  SymbolicLink,  // the file is a link to the test converter instead of a copy
  // The folder above the converter's own, and the one above that (with the converter in the
  // installed folder, both inside the sandbox).
  WorldWritableParentFolder,
  StickyParentFolder,  // world-writable with the sticky bit, owned by root, as /tmp
  ParentFolderOfAnotherUser,
  StickyParentFolderOfAnotherUser,
  WorldWritableGrandparentFolder,
};

// The defaults describe a run in which nothing was loaded: "Not found.", no entry, the datagram
// written as it came, no warning. A refusal row therefore gives only its placement, its tampering
// and its warning. Designated initializers must follow the order of the fields here.
struct LoaderCase {
  const char* name;
  std::vector<Placement> placements;
  Tamper tamper = Tamper::None;
  // The dynamic linker reads an empty element of this list as the working directory. The rows with
  // a leading or trailing colon put a converter there and expect that it is still not found.
  const char* libraryPath = "$search";  // LD_LIBRARY_PATH
  bool throughLink = false;             // the probe is started through a link in another folder
  const char* status = "Not found.";
  const char* entry = "none";
  // Where the library must be mapped while the probe runs; empty means that none may be. Rows with
  // "Error in DLL." set it too, since a library without a usable entry is still loaded.
  std::optional<Dir> loadedFrom = std::nullopt;
  const char* written = kDatagram;
  // The text of the warning box; "$file" stands for the first placement's file, "$root" for the
  // sandbox, "$plugins" for the folder of the test converters.
  const char* warning = "";
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the bytes of the struct.
void PrintTo(const LoaderCase& c, std::ostream* os) { *os << c.name; }

// Where a row places two converters they differ in effect, so the result shows which was taken:
// "both" writes "A" through form A, "b_zero" writes nothing through form B. Rows with a bad file
// first and a good one second expect nothing loaded, which pins that the search ends at the first
// file present instead of falling through to the next folder. "file too short" and "undefined
// symbol" are the dynamic linker's own words, so those rows depend on its wording.
const LoaderCase kLoaderCases[] = {
    {.name = "NoLibrary", .placements = {}},
    {.name = "NeitherEntry",
     .placements = {{Dir::Program, "neither"}},
     .status = "Error in DLL.",
     .loadedFrom = Dir::Program},
    {.name = "DecoratedNamesOnly",
     .placements = {{Dir::Program, "decorated"}},
     .status = "Error in DLL.",
     .loadedFrom = Dir::Program},
    {.name = "EntryOnlyInALinkedLibrary",
     .placements = {{Dir::Program, "entry_in_dependency"}},
     .status = "Error in DLL.",
     .loadedFrom = Dir::Program,
     .warning = "$file is loaded but not used: its CreateBlockB is defined in another library "
                "($plugins/libqv_test_entry_dependency.so). Export CreateBlockA or CreateBlockB "
                "as a function of the library itself."},
    {.name = "EntriesExportedAsData",
     .placements = {{Dir::Program, "data_entries"}},
     .status = "Error in DLL.",
     .loadedFrom = Dir::Program,
     .warning = "$file is loaded but not used: its CreateBlockA is data, not a function, and its "
                "CreateBlockB is data, not a function. Export CreateBlockA or CreateBlockB as a "
                "function of the library itself."},
    {.name = "BothEntriesTakesA",
     .placements = {{Dir::Program, "both"}},
     .status = "In use",
     .entry = "A",
     .loadedFrom = Dir::Program,
     .written = "A"},
    {.name = "FormB",
     .placements = {{Dir::Program, "b_zero"}},
     .status = "In use",
     .entry = "B",
     .loadedFrom = Dir::Program,
     .written = ""},
    {.name = "UnresolvedSymbolDoesNotLoad",
     .placements = {{Dir::Program, "unloadable"}},
     .warning = "$file was not loaded: it is not a loadable library (undefined symbol: "
                "QvTestSymbolNobodyDefines). Replace it with a converter library built for this "
                "system."},
    {.name = "InstalledConverterFolder",
     .placements = {{Dir::Installed, "both"}},
     .status = "In use",
     .entry = "A",
     .loadedFrom = Dir::Installed,
     .written = "A"},
    {.name = "ProgramDirectoryBeforeTheInstalledFolder",
     .placements = {{Dir::Program, "b_zero"}, {Dir::Installed, "both"}},
     .status = "In use",
     .entry = "B",
     .loadedFrom = Dir::Program,
     .written = ""},
    {.name = "BrokenFileInTheProgramDirectoryEndsTheSearch",
     .placements = {{Dir::Program, kGarbage}, {Dir::Installed, "both"}},
     .warning = "$file was not loaded: it is not a loadable library (file too short). Replace it "
                "with a converter library built for this system."},
    {.name = "TextFileIsNoLibrary",
     .placements = {{Dir::Installed, kGarbage}},
     .warning = "$file was not loaded: it is not a loadable library (file too short). Replace it "
                "with a converter library built for this system."},
    {.name = "UnsafeFileInTheProgramDirectoryEndsTheSearch",
     .placements = {{Dir::Program, "both"}, {Dir::Installed, "b_zero"}},
     .tamper = Tamper::GroupWritableFile,
     .warning = "$file was not loaded: it is writable by group or others. Run: chmod go-w $file"},
    {.name = "WorkingDirectoryIsNotSearched", .placements = {{Dir::Working, "both"}}},
    {.name = "LibraryPathIsNotSearched", .placements = {{Dir::Search, "both"}}},
    {.name = "LeadingEmptyLibraryPathElementIsNotSearched",
     .placements = {{Dir::Working, "both"}},
     .libraryPath = ":$search"},
    {.name = "TrailingEmptyLibraryPathElementIsNotSearched",
     .placements = {{Dir::Working, "both"}},
     .libraryPath = "$search:"},
    {.name = "LinkDirectoryIsNotSearched",
     .placements = {{Dir::Link, "both"}},
     .throughLink = true},
    {.name = "ThroughALinkTheProgramDirectoryIsSearched",
     .placements = {{Dir::Program, "both"}},
     .throughLink = true,
     .status = "In use",
     .entry = "A",
     .loadedFrom = Dir::Program,
     .written = "A"},
    {.name = "GroupWritableFile",
     .placements = {{Dir::Program, "both"}},
     .tamper = Tamper::GroupWritableFile,
     .warning = "$file was not loaded: it is writable by group or others. Run: chmod go-w $file"},
    {.name = "WorldWritableFile",
     .placements = {{Dir::Installed, "both"}},
     .tamper = Tamper::WorldWritableFile,
     .warning = "$file was not loaded: it is writable by group or others. Run: chmod go-w $file"},
    {.name = "GroupWritableFolder",
     .placements = {{Dir::Program, "both"}},
     .tamper = Tamper::GroupWritableFolder,
     .warning = "$file was not loaded: its folder is writable by group or others. Run: chmod go-w "
                "$root/bin"},
    {.name = "StickyWorldWritableFolder",
     .placements = {{Dir::Installed, "both"}},
     .tamper = Tamper::StickyWorldWritableFolder,
     .warning = "$file was not loaded: its folder is writable by group or others. Run: chmod go-w "
                "$root/lib/quorvellin"},
    {.name = "FileOfAnotherUser",
     .placements = {{Dir::Program, "both"}},
     .tamper = Tamper::FileOfAnotherUser,
     .warning = "$file was not loaded: it is owned by another user (uid 65534). Run: sudo chown "
                "root $file"},
    {.name = "FolderOfAnotherUser",
     .placements = {{Dir::Installed, "both"}},
     .tamper = Tamper::FolderOfAnotherUser,
     .warning = "$file was not loaded: its folder is owned by another user (uid 65534). Run: sudo "
                "chown root $root/lib/quorvellin"},
    {.name = "SymbolicLinkIsNotFollowed",
     .placements = {{Dir::Program, "both"}},
     .tamper = Tamper::SymbolicLink,
     .warning = "$file was not loaded: it is a symbolic link. Run: cp --remove-destination "
                "$plugins/both.so $file"},
    {.name = "WorldWritableParentFolder",
     .placements = {{Dir::Installed, "both"}},
     .tamper = Tamper::WorldWritableParentFolder,
     .warning = "$file was not loaded: the folder $root/lib on its path is writable by group or "
                "others. Run: chmod go-w $root/lib"},
    {.name = "StickyParentFolderOfRootHoldsThePath",
     .placements = {{Dir::Installed, "both"}},
     .tamper = Tamper::StickyParentFolder,
     .status = "In use",
     .entry = "A",
     .loadedFrom = Dir::Installed,
     .written = "A"},
    {.name = "ParentFolderOfAnotherUser",
     .placements = {{Dir::Installed, "both"}},
     .tamper = Tamper::ParentFolderOfAnotherUser,
     .warning = "$file was not loaded: the folder $root/lib on its path is owned by another user "
                "(uid 65534). Run: sudo chown root $root/lib"},
    {.name = "StickyParentFolderOfAnotherUser",
     .placements = {{Dir::Installed, "both"}},
     .tamper = Tamper::StickyParentFolderOfAnotherUser,
     .warning = "$file was not loaded: the folder $root/lib on its path is owned by another user "
                "(uid 65534). Run: sudo chown root $root/lib"},
    {.name = "WorldWritableGrandparentFolder",
     .placements = {{Dir::Installed, "both"}},
     .tamper = Tamper::WorldWritableGrandparentFolder,
     .warning = "$file was not loaded: the folder $root on its path is writable by group or "
                "others. Run: chmod go-w $root"},
};

// The text with "$file", "$root" and "$plugins" put in.
std::string Expand(std::string text, const std::string& file, const std::string& root) {
  // The folder is taken from one converter's path and stands for all of them.
  const std::string plugins = fs::path(TestPluginPath("both")).parent_path().string();
  // The first pair spells out its type because a nested brace list deduces none; the other two
  // take theirs from it.
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"$file", file},
                                    {"$root", root},
                                    {"$plugins", plugins}}) {
    // Each search starts again at the front, so a name that occurs twice, as "$file" does in the
    // chmod rows, is replaced both times. A value must not contain its own placeholder, or the
    // loop would not end.
    for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

// The folders are derived from the file by going up. For the installed place they are
// lib/quorvellin, then lib, then the sandbox root. For the program's place, bin, the grandparent
// would already lie outside the sandbox, so the grandparent row uses the installed one. The
// function returns void because the ASSERT macros need that.
void Apply(Tamper tamper, const fs::path& file, const fs::path& library) {
  const fs::path folder = file.parent_path();
  const fs::path parent = folder.parent_path();
  // Read, write and search for everyone plus the sticky bit, which is mode 1777.
  constexpr fs::perms kSticky = fs::perms::all | fs::perms::sticky_bit;
  switch (tamper) {
    case Tamper::None: return;
    case Tamper::GroupWritableFile:
      // The add option keeps the other bits: a file with mode 0644 becomes 0664. Without it the
      // file would be left with the group's write bit alone.
      return fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
    case Tamper::WorldWritableFile:
      return fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
    case Tamper::GroupWritableFolder:
      return fs::permissions(folder, fs::perms::group_write, fs::perm_options::add);
    case Tamper::StickyWorldWritableFolder:
      // No add option here, so the whole mode is replaced and becomes 1777 whatever it was before.
      return fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    case Tamper::FileOfAnotherUser:
      // A group of -1 tells chown to leave the group as it is, so that only the owner differs.
      ASSERT_EQ(chown(file.c_str(), kNobody, static_cast<gid_t>(-1)), 0);
      return;
    case Tamper::FolderOfAnotherUser:
      ASSERT_EQ(chown(folder.c_str(), kNobody, static_cast<gid_t>(-1)), 0);
      return;
    // The copy has to go first, since creating a link fails where a file of that name exists.
    case Tamper::SymbolicLink: fs::remove(file); return fs::create_symlink(library, file);
    // Mode 0777 without the sticky bit; that bit is the only difference from the next case, which
    // is expected to load.
    case Tamper::WorldWritableParentFolder: return fs::permissions(parent, fs::perms::all);
    case Tamper::StickyParentFolder: return fs::permissions(parent, kSticky);
    case Tamper::ParentFolderOfAnotherUser:
      ASSERT_EQ(chown(parent.c_str(), kNobody, static_cast<gid_t>(-1)), 0);
      return;
    case Tamper::StickyParentFolderOfAnotherUser:
      // In a sticky folder the folder's owner can still rename or delete the entries of others, so
      // with a foreign owner the bit does not help and the row expects a refusal.
      fs::permissions(parent, kSticky);
      ASSERT_EQ(chown(parent.c_str(), kNobody, static_cast<gid_t>(-1)), 0);
      return;
    case Tamper::WorldWritableGrandparentFolder:
      return fs::permissions(parent.parent_path(), fs::perms::all);
  }
}

class ConverterLoader : public ::testing::TestWithParam<LoaderCase> {};

// The order is fixed: place every file, tamper with the first, run the probe once, then compare
// its report with the row.
TEST_P(ConverterLoader, LoadsFromTheRightPlace) {
  const LoaderCase& c = GetParam();
  // These are the cases in which Apply calls chown. A new one that does so belongs in this list,
  // or it fails for an ordinary user instead of being skipped.
  const bool byAnotherUser = c.tamper == Tamper::FileOfAnotherUser ||
                             c.tamper == Tamper::FolderOfAnotherUser ||
                             c.tamper == Tamper::ParentFolderOfAnotherUser ||
                             c.tamper == Tamper::StickyParentFolderOfAnotherUser;
  if (byAnotherUser && geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  ProbeSandbox sandbox;
  for (const Placement& placement : c.placements) {
    // This check must come first, as a null name is no converter name to build a path from.
    if (placement.plugin == kGarbage) {
      sandbox.PlaceGarbage(placement.dir);
    } else {
      sandbox.PlaceConverter(placement.dir, TestPluginPath(placement.plugin));
    }
  }
  // front() on an empty vector is undefined, and the NoLibrary row has no placements.
  if (!c.placements.empty()) {
    const Placement& first = c.placements.front();
    // Only the symbolic link case uses this path, as the target of the link; garbage has no test
    // converter to point at.
    const fs::path library =
        first.plugin == kGarbage ? fs::path() : fs::path(TestPluginPath(first.plugin));
    // A failed ASSERT inside Apply leaves only Apply. This wrapper ends the test as well, so the
    // probe never runs on a tree that was not prepared as the row says.
    ASSERT_NO_FATAL_FAILURE(Apply(c.tamper, sandbox.ConverterPath(first.dir), library));
  }

  auto [report, errors] = sandbox.Run(c.throughLink, c.libraryPath, kDatagram);

  EXPECT_EQ(report["status"], c.status);
  EXPECT_EQ(report["entry"], c.entry);
  if (c.loadedFrom) {
    // A library loaded without entries stays mapped as well, until it is freed.
    EXPECT_EQ(report["mapped"], sandbox.ConverterPath(*c.loadedFrom).string());
  } else {
    EXPECT_EQ(report["mapped"], "");
  }
  // The length before conversion, 5 in every row, even where the converter writes one byte or
  // none.
  EXPECT_EQ(report["received"], std::to_string(std::string_view(kDatagram).size()));
  EXPECT_EQ(report["written"], Hex(ToBytes(c.written)));
  // Checked for every row, so a library that was loaded but had no usable entry must be released
  // too.
  EXPECT_EQ(report["mappedAfterFree"], "");
  // A refused file is told in the box that names it, the reason and what to do; the loader
  // itself writes nothing, so that each program words it in its own way (the relay in its log).
  const std::string file =
      c.placements.empty() ? "" : sandbox.ConverterPath(c.placements.front().dir).string();
  // The program's folder is bin directly below the sandbox root, so its parent is the root.
  const std::string root = sandbox.Path(Dir::Program).parent_path().string();
  EXPECT_EQ(errors, "");
  // The whole text is compared, including the paths and the suggested command. Rows without
  // placements have an empty warning, so the empty file path is never put in.
  EXPECT_EQ(report["warning"], Expand(c.warning, file, root));
}

// The row's name becomes the end of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Places, ConverterLoader, ::testing::ValuesIn(kLoaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The library entry_in_dependency links to does offer the entry, found through the converter's
// handle by a plain dlsym: the loader's refusal above is its own doing.
TEST(ConverterLoaderDependency, PlainLookupFindsTheLinkedLibrarysEntry) {
  const TestPlugin plugin(TestPluginPath("entry_in_dependency"));
  // dlsym on a handle also searches the libraries that one depends on, so a result here does not
  // tell which library defines the entry.
  EXPECT_NE(plugin.CreateBlockB(), nullptr);
}

}  // namespace
