/*
 * Supplies the Linux values for the platform facts the tests compare against, taken from the errno
 * constants, strerror and the running process.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/support/platform.h"

namespace qv::test {

const Platform kPlatform = Platform::Linux;
const int kAddressInUse = EADDRINUSE;
const int kNoSuchFile = ENOENT;

bool RunsHere(Runs runs) { return runs != Runs::WindowsOnly; }
const char* PlatformName() { return "Linux"; }
std::string DeviceErrorText(int error) { return std::strerror(error); }
std::string HeldByThisProcess() {
  // The kernel keeps at most 15 characters of the name here, so a longer program name appears cut.
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return ". The port is held by " + name + " (process " + std::to_string(::getpid()) + ")";
}
void SetEnvironment(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}

}  // namespace qv::test
