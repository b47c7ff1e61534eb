#include "tests/support/temp_dir.h"

#include <random>
#include <string>
#include <system_error>

namespace qv::test {

// A random name, made only when nothing has it yet: create_directory says whether this call
// made it, so two runs at once never share a directory.
TempDir::TempDir(std::string_view prefix) {
  std::random_device random;
  std::error_code error;
  for (;;) {
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() /
        (std::string(prefix) + std::to_string(random() % 1000000000u));
    if (std::filesystem::create_directory(candidate, error)) {
      m_path = std::filesystem::canonical(candidate);
      return;
    }
    if (error) throw std::system_error(error, "create_directory");
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace qv::test
