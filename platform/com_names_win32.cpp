// COM port names (Windows): the system resolves them itself (Wine through its prefix's
// dosdevices/comN).
#include <windows.h>

#include <string_view>

#include "platform/com_names.h"

namespace qv::comdev {

// The system's DOS names ("COM3:", "COM3") reach COM1 to COM9 only: every COM port is opened by its
// name in the device namespace, "\\.\COM12". Any other name is the system's to resolve as it is.
Resolved ResolveDevice(const std::string& name, const std::string&) {
  const std::string_view port = BareName(name);
  const bool comPort = port.size() > 3 && ::_strnicmp(port.data(), "COM", 3) == 0 &&
                       port.find_first_not_of("0123456789", 3) == std::string_view::npos;
  if (!comPort) return {name, {}, 0, {}};
  return {R"(\\.\)" + std::string(port), {}, 0, {}};
}

}  // namespace qv::comdev
