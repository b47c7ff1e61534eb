// A program file copied into a folder of the test's, for a test that decides the program's
// converter itself: a program looks for its converter beside its own file first, so a copy finds
// only what the test puts beside it, whatever a user put beside the built program.
#pragma once

#include <filesystem>

namespace qv::test {

// Copies program into folder/bin/ (made when missing), which keeps the other folder a program
// searches, ../lib/quorvellin/ from its own, inside folder too. Returns the copy's path.
std::filesystem::path CopyProgram(const std::filesystem::path& program,
                                  const std::filesystem::path& folder);

}  // namespace qv::test
