// A throw-away directory tree laid out like an installed program, in which a copy of the converter
// probe runs as a child process:
//   bin/converter_probe   the copy (real, not a link: the loader finds the program's directory
//                         through /proc/self/exe, which names the real file)
//   lib/quorvellin/       the installed program's converter folder
//   link/                 a symbolic link to the copy
//   working/              the child's working directory
//   search/               a directory for the child's LD_LIBRARY_PATH
// Every directory is made with mode 0755, whatever the umask.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace qv::test {

class ProbeSandbox {
 public:
  enum class Dir { Program, Installed, Link, Working, Search };

  struct Result {
    std::map<std::string, std::string> report;  // the probe's key=value lines
    std::string errors;                         // what it wrote on standard error
  };

  ProbeSandbox();
  ProbeSandbox(const ProbeSandbox&) = delete;
  ProbeSandbox& operator=(const ProbeSandbox&) = delete;

  std::filesystem::path Path(Dir dir) const;
  // Where a converter in dir goes: dir/Quorvellin.so.
  std::filesystem::path ConverterPath(Dir dir) const;
  // Copies a library into dir under the converter's file name, with mode 0755.
  void PlaceConverter(Dir dir, const std::filesystem::path& library) const;
  // Writes a file that is no library under the converter's file name.
  void PlaceGarbage(Dir dir) const;

  // Runs the probe (through the link when asked) with one datagram and LD_LIBRARY_PATH set to
  // libraryPath, in which "$search" stands for the search directory.
  Result Run(bool throughLink, const std::string& libraryPath, const std::string& datagram) const;

 private:
  TempDir m_root;  // canonical: paths built from it read as the program sees them
};

}  // namespace qv::test
