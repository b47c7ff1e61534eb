// A COM port that did not open, in the words both programs show.
#pragma once

#include <string>

#include "platform/comdev.h"

namespace qv::words {

// "COM2: /dev/ttyS1: No such file or directory", a map entry with where it points, then what to do
// about it where the failure tells: the map entry that would give an unmapped number a device,
// the device missing behind an entry, the serial group whose members may use the device (or,
// when the device's group is no serial group, its owner and that an administrator must grant
// access), the program that holds it, the first COM number.
std::string ComPortDetail(const comdev::OpenFailure& failure);

}  // namespace qv::words
