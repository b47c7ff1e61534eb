// The names the program gives what it keeps on the system, which the platform's services take as
// they are given.
#pragma once

namespace qv::product {

// The device map (POSIX): a folder under the user's configuration folder, with one link per COM
// port, "com2" naming the device of "COM2:".
inline constexpr const char* kDeviceMap = "quorvellin/dosdevices";
// The converter library, without the platform's suffix, and the installed program's folder for it,
// from its bin/ folder (`cmake --install` makes it).
inline constexpr const char* kConverterName = "Quorvellin";
inline constexpr const char* kConverterFolder = "../lib/quorvellin";

}  // namespace qv::product
