/*
 * Supplies the Windows values for the platform facts the tests compare against. winsock2.h comes
 * before windows.h, which could otherwise bring in the older winsock.h and its clashing
 * declarations.
 */
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>

#include "platform/system_text_win32.h"
#include "tests/support/platform.h"

namespace qv::test {

const Platform kPlatform = Platform::Windows;
const int kAddressInUse = WSAEADDRINUSE;
const int kNoSuchFile = ERROR_FILE_NOT_FOUND;

bool RunsHere(Runs runs) { return runs != Runs::LinuxOnly; }
const char* PlatformName() { return "Windows"; }
std::string DeviceErrorText(int error) { return SystemText(static_cast<unsigned long>(error)); }
std::string HeldByThisProcess() { return {}; }
void SetEnvironment(const char* name, const std::string& value) {
  ::_putenv_s(name, value.c_str());
}

}  // namespace qv::test
