// The executable's path (Linux-specific).
#include <unistd.h>

#include <array>

#include "platform/ui/exe_path.h"

namespace qv::ui {

const std::string_view kPathSeparators = "/";

std::string ExecutablePath() {
  std::array<char, 4096> buffer{};
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink returns -1 on failure and cuts a long path without saying so, so a length that fills
  // the buffer is taken as cut off.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace qv::ui
