// A throw-away directory tree in which a copy of the converter probe runs as a child process.
// The copy is real (not a link): the loader finds the program's directory through /proc/self/exe,
// which names the real file.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qv::test {

class ProbeSandbox {
 public:
  enum class Dir {
    Program,  // holds the copy of the probe
    Link,     // holds a symbolic link to that copy
    Working,  // the child's working directory
    Search,   // the one directory on LD_LIBRARY_PATH
  };

  ProbeSandbox();
  ~ProbeSandbox();
  ProbeSandbox(const ProbeSandbox&) = delete;
  ProbeSandbox& operator=(const ProbeSandbox&) = delete;

  std::filesystem::path Path(Dir dir) const;
  // Copies a library into dir under the converter's file name.
  void PlaceConverter(Dir dir, const std::filesystem::path& library) const;
  // Writes a file that is no library under the converter's file name.
  void PlaceGarbage(Dir dir) const;

  // Runs the probe (through the link when asked) with one datagram; its report as key=value pairs.
  std::map<std::string, std::string> Run(bool throughLink, const std::string& datagram) const;

 private:
  std::filesystem::path m_root;
};

}  // namespace qv::test
