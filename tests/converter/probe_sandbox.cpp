#include "tests/converter/probe_sandbox.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tests/converter/child_process.h"

extern char** environ;

namespace qv::test {
namespace {

constexpr const char* kConverterFileName = "Quorvellin.so";
constexpr const char* kProbeFileName = "converter_probe";

const char* DirName(ProbeSandbox::Dir dir) {
  switch (dir) {
    case ProbeSandbox::Dir::Program:
      return "program";
    case ProbeSandbox::Dir::Link:
      return "link";
    case ProbeSandbox::Dir::Working:
      return "working";
    case ProbeSandbox::Dir::Search:
      return "search";
  }
  return "";
}

std::filesystem::path MakeTemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-converter-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// The test's own environment, with the library search path set to dir alone.
std::vector<std::string> EnvironmentWithSearchPath(const std::filesystem::path& dir) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with("LD_LIBRARY_PATH=")) continue;
    environment.emplace_back(*entry);
  }
  environment.push_back("LD_LIBRARY_PATH=" + dir.string());
  return environment;
}

}  // namespace

ProbeSandbox::ProbeSandbox() : m_root(MakeTemporaryDirectory()) {
  for (Dir dir : {Dir::Program, Dir::Link, Dir::Working, Dir::Search}) {
    std::filesystem::create_directory(Path(dir));
  }
  std::filesystem::copy_file(QV_PROBE_PATH, Path(Dir::Program) / kProbeFileName);
  std::filesystem::create_symlink(Path(Dir::Program) / kProbeFileName,
                                  Path(Dir::Link) / kProbeFileName);
}

ProbeSandbox::~ProbeSandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(m_root, ignored);
}

std::filesystem::path ProbeSandbox::Path(Dir dir) const { return m_root / DirName(dir); }

void ProbeSandbox::PlaceConverter(Dir dir, const std::filesystem::path& library) const {
  std::filesystem::copy_file(library, Path(dir) / kConverterFileName);
}

void ProbeSandbox::PlaceGarbage(Dir dir) const {
  std::ofstream(Path(dir) / kConverterFileName) << "not a shared object\n";
}

std::map<std::string, std::string> ProbeSandbox::Run(bool throughLink,
                                                     const std::string& datagram) const {
  const std::filesystem::path program =
      Path(throughLink ? Dir::Link : Dir::Program) / kProbeFileName;
  const ChildResult child = RunChild(program, {datagram}, Path(Dir::Working),
                                     EnvironmentWithSearchPath(Path(Dir::Search)));
  if (child.exitCode != 0) {
    throw std::runtime_error("the probe failed (" + std::to_string(child.exitCode) +
                             "): " + child.output);
  }
  std::map<std::string, std::string> report;
  std::istringstream lines(child.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return report;
}

}  // namespace qv::test
