// The executable's path (Windows).
#include <string>

#include "platform/ui/win32/windows_api.h"
#include "platform/ui/exe_path.h"

namespace qv::ui {

// Windows accepts both slashes in a path.
const std::string_view kPathSeparators = "\\/";

std::string ExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path that fits returns its length without the terminator; a truncated one returns the full
    // buffer size, so 260 means retry with 520.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace qv::ui
