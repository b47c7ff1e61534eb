// COM port names (POSIX): "COMn:" through the user's device map, else the serial port n-1.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/com_names.h"

namespace qv::comdev {
namespace {

// "COMn:" → n, or 0 when the name is not of that form or the number is not positive.
long ComNumber(const std::string& name) {
  if (name.size() < 5 || name.compare(0, 3, "COM") != 0 || name.back() != ':') return 0;
  const std::string digits = name.substr(3, name.size() - 4);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  errno = 0;
  const long number = std::strtol(digits.c_str(), nullptr, 10);
  return errno == 0 ? number : 0;
}

// "COM0:", "COM00:": a name of the right form whose number is 0.
bool IsComNumberZero(const std::string& name) {
  return name.size() >= 5 && name.compare(0, 3, "COM") == 0 && name.back() == ':' &&
         name.find_first_not_of('0', 3) == name.size() - 1;
}

// The user's configuration folder, which holds the device map.
std::string ConfigDirectory() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0')
    return config;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.config";
  return {};
}

// Called when the map has no entry for the port: the nearest folder on the way to the map that
// exists decides. A real folder means the entry is simply missing (no error); a link that leads
// nowhere, or to something other than a folder, means the map is there but cannot be reached.
Resolved CheckMapFolders(const std::string& config, const std::string& mapFolder) {
  for (std::filesystem::path under = mapFolder;; under = under.parent_path()) {
    const std::string folder = under.empty() ? config : config + "/" + under.string();
    struct stat status {};
    if (::lstat(folder.c_str(), &status) == 0) {
      if (!S_ISLNK(status.st_mode)) return {};
      if (::stat(folder.c_str(), &status) != 0) return {{}, folder, errno, {}};
      return S_ISDIR(status.st_mode) ? Resolved{} : Resolved{{}, folder, ENOTDIR, {}};
    }
    if (errno != ENOENT) return {{}, folder, errno, {}};
    if (under.empty()) return {};
  }
}

}  // namespace

Resolved ResolveDevice(const std::string& name, const std::string& mapFolder) {
  if (name.starts_with('/')) return {name, {}, 0, {}};
  const long number = ComNumber(name);
  if (number <= 0) return {{}, {}, ENOENT, {}, number == 0 && IsComNumberZero(name)};
  if (const std::string config = ConfigDirectory(); !config.empty()) {
    std::string mapped = config + "/" + mapFolder + "/com" + std::to_string(number);
    struct stat entry {};
    if (::lstat(mapped.c_str(), &entry) == 0) return {mapped, mapped, 0, {}};
    // Only a missing entry means "not mapped"; a map that cannot be read must not reroute the
    // datagrams to another port.
    if (errno != ENOENT) return {{}, mapped, errno, {}};
    if (Resolved broken = CheckMapFolders(config, mapFolder); broken.error != 0) return broken;
    return {"/dev/ttyS" + std::to_string(number - 1), {}, 0, std::move(mapped)};
  }
  return {"/dev/ttyS" + std::to_string(number - 1), {}, 0, {}};
}

}  // namespace qv::comdev
