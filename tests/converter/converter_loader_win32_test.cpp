// Loading the converter library on Windows: Quorvellin.DLL from the program's directory only (and
// the system directory), never from the working directory or PATH; which entries count, the
// status text and what a datagram becomes. Each case places a converter, loads it as the dialog
// does, in this test program, and takes it away again.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "engine/converter.h"
#include "platform/system_text_win32.h"
#include "shell/loop_words.h"
#include "tests/converter/relay.h"
#include "tests/converter/test_plugin.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qv::test::Hex;
using qv::test::ToBytes;

enum class Place { Nowhere, Program, Working, Path };

struct LoaderCase {
  const char* name;
  Place place;
  // A test converter, or the SDK's "crlf" or "hex_to_bytes"; "": a file that is no library; null
  // with Place::Nowhere: nothing.
  const char* library;
  const char* status;
  const char* entry;    // A, B or none
  const char* written;  // what "hello" becomes, in hex; null: as received
  // The text of the warning box; "$file" stands for the converter beside the program,
  // "$bad_format" for the system's words for a file that is no program (Windows and Wine have
  // their own), about that file.
  const char* warning = "";
};
void PrintTo(const LoaderCase& c, std::ostream* os) { *os << c.name; }

const LoaderCase kLoaderCases[] = {
    {"NoLibrary", Place::Nowhere, nullptr, "Not found.", "none", nullptr},
    {"FormAExample", Place::Program, "crlf", "In use", "A", "68656c6c6f0d0a"},
    {"FormBExample", Place::Program, "hex_to_bytes", "In use", "B", ""},
    {"BothEntriesTakesA", Place::Program, "both", "In use", "A", "41"},
    {"NeitherEntry", Place::Program, "neither", "Error in DLL.", "none", nullptr},
    {"DecoratedNamesOnly", Place::Program, "decorated", "Error in DLL.", "none", nullptr},
    {"EntriesExportedAsData", Place::Program, "data_entries", "Error in DLL.", "none", nullptr,
     "$file is loaded but not used: its CreateBlockA is data, not a function, and its CreateBlockB "
     "is data, not a function. Export CreateBlockA or CreateBlockB as a function of the library "
     "itself."},
    {"NoLibraryButAFile", Place::Program, "", "Not found.", "none", nullptr,
     "$file was not loaded: it is not a loadable library ($bad_format). Replace it with a "
     "converter library built for this system."},
    {"WorkingDirectoryIsNotSearched", Place::Working, "both", "Not found.", "none", nullptr},
    {"PathIsNotSearched", Place::Path, "both", "Not found.", "none", nullptr},
};

std::string ProgramDirectory() {
  char path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
  return fs::path(std::string(path, length)).parent_path().string();
}

std::string Library(const std::string& name) {
  if (name == "crlf" || name == "hex_to_bytes") return qv::test::ExamplePluginPath(name);
  return qv::test::TestPluginPath(name);
}

const char* EntryName(const qv::ConverterLibrary& library) {
  if (library.createBlockA != nullptr) return "A";
  if (library.createBlockB != nullptr) return "B";
  return "none";
}

class ConverterLoader : public ::testing::TestWithParam<LoaderCase> {
 protected:
  void SetUp() override {
    char saved[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof saved, saved);
    m_savedWorking = saved;
    m_savedPath = std::getenv("PATH");
    // A run that died half-way may have left its converter beside the program.
    std::error_code ignored;
    fs::remove(fs::path(ProgramDirectory()) / "Quorvellin.DLL", ignored);
  }
  void TearDown() override {
    ::SetCurrentDirectoryA(m_savedWorking.c_str());
    ::_putenv_s("PATH", m_savedPath.c_str());
    std::error_code ignored;
    fs::remove(m_placed, ignored);
  }

  // Puts the library, or a file that is none, where the case says.
  void PlaceLibrary(const LoaderCase& c) {
    if (c.place == Place::Nowhere) return;
    const fs::path folder =
        c.place == Place::Program ? fs::path(ProgramDirectory()) : m_elsewhere.Path();
    m_placed = folder / "Quorvellin.DLL";
    if (std::string(c.library).empty()) {
      std::ofstream(m_placed) << "not a library";
    } else {
      fs::copy_file(Library(c.library), m_placed, fs::copy_options::overwrite_existing);
    }
    if (c.place == Place::Working) ::SetCurrentDirectoryA(m_elsewhere.Path().string().c_str());
    if (c.place == Place::Path) {
      ::_putenv_s("PATH", (m_elsewhere.Path().string() + ";" + m_savedPath).c_str());
    }
  }

  std::string m_savedWorking;
  std::string m_savedPath;
  const qv::test::TempDir m_elsewhere{"qv-loader-"};
  fs::path m_placed;
};

TEST_P(ConverterLoader, FindsWhatItShould) {
  const LoaderCase& c = GetParam();
  PlaceLibrary(c);
  const qv::ConverterLibrary library = qv::LoadConverterLibrary();
  EXPECT_EQ(qv::ConverterStateText(library.state), std::string(c.status));
  EXPECT_EQ(std::string(EntryName(library)), c.entry);
  EXPECT_EQ(library.module != nullptr, std::string(c.status) != "Not found.");
  const std::string file = ProgramDirectory() + "\\Quorvellin.DLL";
  std::string badFormat = qv::SystemText(ERROR_BAD_EXE_FORMAT);
  badFormat.replace(badFormat.find("%1"), 2, file);
  if (badFormat.ends_with('.')) badFormat.pop_back();
  std::string warning = c.warning;
  for (const auto& [name, value] :
       {std::pair<std::string, std::string>{"$file", file}, {"$bad_format", badFormat}}) {
    for (std::size_t at; (at = warning.find(name)) != std::string::npos;) {
      warning.replace(at, name.size(), value);
    }
  }
  EXPECT_EQ(library.refusal ? qv::ConverterRefusalText(*library.refusal) : "", warning);
  {
    qv::test::Relay relay(library.createBlockA, library.createBlockB);
    const qv::test::Relay::Pass pass = relay.Forward(ToBytes("hello"));
    ASSERT_TRUE(pass.written.has_value());
    EXPECT_EQ(Hex(*pass.written), c.written != nullptr ? c.written : Hex(ToBytes("hello")));
  }
  qv::FreeConverterLibrary(library.module);
}

INSTANTIATE_TEST_SUITE_P(Places, ConverterLoader, ::testing::ValuesIn(kLoaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
