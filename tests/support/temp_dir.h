// A fresh directory under the system's temporary directory, removed with everything in it when the
// object goes. Its path is canonical, as a program sees it through /proc/self/exe.
#pragma once

#include <filesystem>
#include <string_view>

namespace qv::test {

class TempDir {
 public:
  // The directory's name starts with prefix.
  explicit TempDir(std::string_view prefix = "qv-test-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace qv::test
