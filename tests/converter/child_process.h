// Runs a program as a child process and collects what it prints.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

struct ChildResult {
  int exitCode = -1;   // -1 when it did not exit normally
  std::string output;  // its standard output
  std::string errors;  // its standard error
};

// Runs program with these arguments in workingDirectory, with exactly the given environment
// ("NAME=value" entries), and waits for it to end.
ChildResult RunChild(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory,
                     const std::vector<std::string>& environment);

}  // namespace qv::test
