/*
 * Gives the platform constants and calls their Linux values, from errno codes and the C library.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/support/platform.h"

namespace qv::test {

const Platform kPlatform = Platform::Linux;
const int kAddressInUse = EADDRINUSE;
const int kNoSuchFile = ENOENT;

// True for Everywhere and LinuxOnly.
bool RunsHere(Runs runs) { return runs != Runs::WindowsOnly; }
const char* PlatformName() { return "Linux"; }
std::string DeviceErrorText(int error) { return std::strerror(error); }
void SetEnvironment(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}

}  // namespace qv::test
