// What the tests need to know of the platform they run on: which rows of a table hold there, and
// the few system facts the expectations name.
#pragma once

#include <string>

namespace qv::test {

enum class Platform { Linux, Windows };
extern const Platform kPlatform;

// Where a row of a table holds.
enum class Runs { Everywhere, LinuxOnly, WindowsOnly };
bool RunsHere(Runs runs);
const char* PlatformName();

// The socket error of a port in use (EADDRINUSE, WSAEADDRINUSE) and the code of "no such file".
extern const int kAddressInUse;
extern const int kNoSuchFile;
// What the detail line of a port in use adds when this process holds it: Linux names the
// program, Windows tells nothing.
std::string HeldByThisProcess();
// The system's words for an error code of the COM device.
std::string DeviceErrorText(int error);

void SetEnvironment(const char* name, const std::string& value);

}  // namespace qv::test
