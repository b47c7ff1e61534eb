// The words for the socket errors a user meets when a port does not open, from real sockets where
// Windows (here Wine) can be made to give the error: the system's words where it has them, else
// the program's own, never a bare "error 10048".
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/net.h"
#include "platform/system_text_win32.h"

namespace {

class Winsock : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA data{};
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override { ::WSACleanup(); }
};
const auto* const g_winsock = ::testing::AddGlobalTestEnvironment(new Winsock);

// A datagram socket closed however the test ends.
class Socket {
 public:
  Socket() : m_socket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
  ~Socket() { ::closesocket(m_socket); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET get() const { return m_socket; }

 private:
  SOCKET m_socket;
};

sockaddr_in Address(const char* ip, unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, ip, &address.sin_addr);
  return address;
}

int Bind(const Socket& socket, const sockaddr_in& address) {
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return 0;
  }
  return ::WSAGetLastError();
}

// The error of the call, as the program gets it.
struct SocketErrorCase {
  const char* name;
  std::function<int()> make;
  int error;
  const char* ownText;  // how the program's own text starts
};

const SocketErrorCase kCases[] = {
    {"PortHeldByAnotherSocket",
     [] {
       Socket holder;
       Socket second;
       const sockaddr_in loopback = Address("127.0.0.1", 0);
       if (Bind(holder, loopback) != 0) return -1;
       sockaddr_in taken{};
       int length = sizeof taken;
       ::getsockname(holder.get(), reinterpret_cast<sockaddr*>(&taken), &length);
       return Bind(second, taken);
     },
     WSAEADDRINUSE, "Address already in use: another program receives on this port"},
    {"BroadcastWithoutTheOption",
     [] {
       Socket socket;
       const sockaddr_in everyone = Address("255.255.255.255", 9);
       if (::sendto(socket.get(), "x", 1, 0, reinterpret_cast<const sockaddr*>(&everyone),
                    sizeof everyone) == 1) {
         return 0;
       }
       return ::WSAGetLastError();
     },
     WSAEACCES, "Access denied"},
    // Wine binds to any address, one of this machine's or not, and no network here can be taken
    // down by a test: these two as the system would give them.
    {"AddressNotOfThisComputer", [] { return WSAEADDRNOTAVAIL; }, WSAEADDRNOTAVAIL,
     "Address not available: it is not an address of this computer"},
    {"NetworkDown", [] { return WSAENETDOWN; }, WSAENETDOWN,
     "Network is down: the network adapter or its driver is not working"},
};

class SocketErrorText : public ::testing::TestWithParam<SocketErrorCase> {};

TEST_P(SocketErrorText, SaysWhatHappenedInWords) {
  const SocketErrorCase& row = GetParam();
  const int error = row.make();
  ASSERT_EQ(error, row.error);
  const std::string text = qv::net::ErrorText(error);
  const std::string system = qv::SystemWords(static_cast<unsigned long>(error));
  if (system.empty()) {
    EXPECT_TRUE(text.starts_with(row.ownText)) << text;
  } else {
    EXPECT_EQ(text, system);
  }
  EXPECT_EQ(text.find("error " + std::to_string(error)), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Rows, SocketErrorText, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
