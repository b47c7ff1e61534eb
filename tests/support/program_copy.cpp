/*
 * Copies a program into a bin folder made on demand and returns the new path.
 */
#include "tests/support/program_copy.h"

namespace qv::test {

std::filesystem::path CopyProgram(const std::filesystem::path& program,
                                  const std::filesystem::path& folder) {
  const std::filesystem::path bin = folder / "bin";
  std::filesystem::create_directories(bin);
  const std::filesystem::path copy = bin / program.filename();
  // Throws if the target exists, so a folder takes each program name once.
  std::filesystem::copy_file(program, copy);
  return copy;
}

}  // namespace qv::test
