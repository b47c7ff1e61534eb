// Loading the converter library: where it is looked for, the status text, what stays loaded.
// Each case runs a copy of the probe program in a fresh directory tree (see probe_sandbox.h).
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/converter/probe_sandbox.h"
#include "tests/converter/relay.h"
#include "tests/converter/test_plugin.h"

namespace {

using qv::test::Hex;
using qv::test::ProbeSandbox;
using qv::test::TestPluginPath;
using qv::test::ToBytes;
using Dir = ProbeSandbox::Dir;

constexpr const char* kGarbage = nullptr;
constexpr const char* kDatagram = "hello";

struct Placement {
  Dir dir;
  const char* plugin;  // a test converter's name, or kGarbage
};

struct LoaderCase {
  const char* name;
  std::vector<Placement> placements;
  bool throughLink;
  const char* status;
  const char* entry;
  std::optional<Dir> loadedFrom;
  const char* written;
};
void PrintTo(const LoaderCase& c, std::ostream* os) { *os << c.name; }

const LoaderCase kLoaderCases[] = {
    {"NoLibrary", {}, false, "Not found.", "none", std::nullopt, kDatagram},
    {"NeitherEntry",
     {{Dir::Program, "neither"}},
     false,
     "Error in DLL.",
     "none",
     Dir::Program,
     kDatagram},
    {"DecoratedNamesOnly",
     {{Dir::Program, "decorated"}},
     false,
     "Error in DLL.",
     "none",
     Dir::Program,
     kDatagram},
    {"BothEntriesTakesA", {{Dir::Program, "both"}}, false, "In use", "A", Dir::Program, "A"},
    {"FormB", {{Dir::Program, "b_zero"}}, false, "In use", "B", Dir::Program, ""},
    {"UnresolvedSymbolDoesNotLoad",
     {{Dir::Program, "unloadable"}},
     false,
     "Not found.",
     "none",
     std::nullopt,
     kDatagram},
    {"StandardSearchAfterTheProgramDirectory",
     {{Dir::Search, "both"}},
     false,
     "In use",
     "A",
     Dir::Search,
     "A"},
    {"ProgramDirectoryBeforeTheStandardSearch",
     {{Dir::Program, "b_zero"}, {Dir::Search, "both"}},
     false,
     "In use",
     "B",
     Dir::Program,
     ""},
    {"BrokenFileInTheProgramDirectoryEndsTheSearch",
     {{Dir::Program, kGarbage}, {Dir::Search, "both"}},
     false,
     "Not found.",
     "none",
     std::nullopt,
     kDatagram},
    {"WorkingDirectoryIsNotSearched",
     {{Dir::Working, "both"}},
     false,
     "Not found.",
     "none",
     std::nullopt,
     kDatagram},
    {"LinkDirectoryIsNotSearched",
     {{Dir::Link, "both"}},
     true,
     "Not found.",
     "none",
     std::nullopt,
     kDatagram},
    {"ThroughALinkTheProgramDirectoryIsSearched",
     {{Dir::Program, "both"}},
     true,
     "In use",
     "A",
     Dir::Program,
     "A"},
};

class ConverterLoader : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(ConverterLoader, LoadsFromTheRightPlace) {
  const LoaderCase& c = GetParam();
  ProbeSandbox sandbox;
  for (const Placement& placement : c.placements) {
    if (placement.plugin == kGarbage) {
      sandbox.PlaceGarbage(placement.dir);
    } else {
      sandbox.PlaceConverter(placement.dir, TestPluginPath(placement.plugin));
    }
  }

  auto report = sandbox.Run(c.throughLink, kDatagram);

  EXPECT_EQ(report["status"], c.status);
  EXPECT_EQ(report["entry"], c.entry);
  if (c.loadedFrom) {
    // A library loaded without entries stays mapped as well, until it is freed.
    EXPECT_TRUE(std::filesystem::equivalent(report["mapped"],
                                            sandbox.Path(*c.loadedFrom) / "Quorvellin.so"))
        << report["mapped"];
  } else {
    EXPECT_EQ(report["mapped"], "");
  }
  EXPECT_EQ(report["received"], std::to_string(std::string_view(kDatagram).size()));
  EXPECT_EQ(report["written"], Hex(ToBytes(c.written)));
  EXPECT_EQ(report["mappedAfterFree"], "");
}

INSTANTIATE_TEST_SUITE_P(Places, ConverterLoader, ::testing::ValuesIn(kLoaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
