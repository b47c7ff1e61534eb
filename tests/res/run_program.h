// Runs a command-line tool from a test and waits for it.
#pragma once

#include <string>
#include <vector>

namespace qv::test {

// Runs argv[0] (searched in PATH) with its standard output going to stdoutPath; returns its exit
// status, or -1 when it could not be started or did not exit normally.
int RunProgram(const std::vector<std::string>& argv, const std::string& stdoutPath = "/dev/null");

}  // namespace qv::test
