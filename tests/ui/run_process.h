// Runs a program and collects what it writes to its standard output.
#pragma once

#include <string>

namespace qv::ui::test {

struct ProcessResult {
  int exitCode;  // -1 when it could not be started or did not exit normally
  std::string output;
};

ProcessResult RunProcess(const std::string& path);

}  // namespace qv::ui::test
