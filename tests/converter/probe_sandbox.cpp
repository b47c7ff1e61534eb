#include "tests/converter/probe_sandbox.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConverterFileName = "Quorvellin.so";
constexpr const char* kProbeFileName = "converter_probe";
constexpr fs::perms kMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

const char* DirName(ProbeSandbox::Dir dir) {
  switch (dir) {
    case ProbeSandbox::Dir::Program: return "bin";
    case ProbeSandbox::Dir::Installed: return "lib/quorvellin";
    case ProbeSandbox::Dir::Link: return "link";
    case ProbeSandbox::Dir::Working: return "working";
    case ProbeSandbox::Dir::Search: return "search";
  }
  return "";
}

}  // namespace

ProbeSandbox::ProbeSandbox() : m_root("qv-converter-") {
  fs::permissions(m_root.Path(), kMode);
  for (Dir dir : {Dir::Program, Dir::Installed, Dir::Link, Dir::Working, Dir::Search}) {
    fs::create_directories(Path(dir));
    // The umask can narrow the mode create_directories gives, and "lib/quorvellin" makes two
    // levels, so the mode is set on quorvellin, then on lib, stopping at the root.
    for (fs::path made = Path(dir); made != m_root.Path(); made = made.parent_path()) {
      fs::permissions(made, kMode);
    }
  }
  fs::copy_file(QV_PROBE_PATH, Path(Dir::Program) / kProbeFileName);
  fs::create_symlink(Path(Dir::Program) / kProbeFileName, Path(Dir::Link) / kProbeFileName);
}

fs::path ProbeSandbox::Path(Dir dir) const { return m_root.Path() / DirName(dir); }

fs::path ProbeSandbox::ConverterPath(Dir dir) const { return Path(dir) / kConverterFileName; }

void ProbeSandbox::PlaceConverter(Dir dir, const fs::path& library) const {
  // copy_file throws if the target exists, so a second converter cannot be placed in the same
  // directory.
  fs::copy_file(library, ConverterPath(dir));
  fs::permissions(ConverterPath(dir), kMode);
}

void ProbeSandbox::PlaceGarbage(Dir dir) const {
  // Opening for output truncates, so a file already placed under that name is replaced.
  std::ofstream(ConverterPath(dir)) << "not a shared object\n";
}

ProbeSandbox::Result ProbeSandbox::Run(bool throughLink, const std::string& libraryPath,
                                       const std::string& datagram) const {
  const fs::path program = Path(throughLink ? Dir::Link : Dir::Program) / kProbeFileName;
  std::string path = libraryPath;
  if (const std::size_t at = path.find("$search"); at != std::string::npos) {
    path.replace(at, std::string_view("$search").size(), Path(Dir::Search).string());
  }
  // The test's own environment, with the library search path set as given.
  const ChildResult child =
      RunChild({program.string(), datagram}, ChildOptions()
                                                 .ExtraEnvironment({"LD_LIBRARY_PATH=" + path})
                                                 .WorkingDirectory(Path(Dir::Working)));
  if (child.exitCode != 0) {
    throw std::runtime_error("the probe failed (" + std::to_string(child.exitCode) +
                             "): " + child.output + child.errors);
  }
  Result result{{}, child.errors};
  std::istringstream lines(child.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos)
      result.report[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return result;
}

}  // namespace qv::test
