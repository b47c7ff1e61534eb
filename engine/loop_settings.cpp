#include "engine/loop_settings.h"

#include <cstdio>

namespace qv {

std::string ComDeviceName(std::uint32_t comPort) {
  char name[32];
  std::snprintf(name, sizeof name, "COM%d:", static_cast<int>(comPort));
  return name;
}

}  // namespace qv
