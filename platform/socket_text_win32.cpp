// The words for a socket error (Windows): the system's, else the program's own for the errors a
// user meets when a port does not open, so that no box says only "error 10048".
#include <winsock2.h>

#include "platform/net.h"
#include "platform/system_text_win32.h"

namespace qv::net {
namespace {

struct OwnText {
  int error;
  const char* text;
};
constexpr OwnText kOwnTexts[] = {
    {WSAEADDRINUSE,
     "Address already in use: another program receives on this port (netstat -ano -p udp names "
     "its process number)"},
    {WSAEACCES,
     "Access denied: another program holds this port for itself, or Windows reserves it "
     "(netsh interface ipv4 show excludedportrange protocol=udp)"},
    {WSAEADDRNOTAVAIL, "Address not available: it is not an address of this computer"},
    {WSAENETDOWN, "Network is down: the network adapter or its driver is not working"},
};

}  // namespace

std::string ErrorText(int error) {
  std::string words = SystemWords(static_cast<unsigned long>(error));
  if (!words.empty()) return words;
  for (const OwnText& own : kOwnTexts) {
    if (own.error == error) return own.text;
  }
  return "error " + std::to_string(error);
}

}  // namespace qv::net
