// What Windows Sockets do under Wine that the receiver is built around; the POSIX counterparts are
// in udp_receiver_posix_test.cpp.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/udp_receiver.h"
#include "tests/support/udp_sender.h"

namespace {

using qv::test::FreeUdpPort;
using qv::test::UdpSender;

class WineSockets : public ::testing::Test {
 protected:
  void SetUp() override {
    port = FreeUdpPort();
    ASSERT_EQ(receiver.Open(port, 0), CUdpReceiver::kOpened);
    socket = static_cast<SOCKET>(receiver.m_hSocket);
  }
  void Send(std::size_t size) { sender.Send(port, std::vector<std::uint8_t>(size, 0x42)); }
  u_long Pending() {
    u_long pending = 0;
    EXPECT_EQ(::ioctlsocket(socket, FIONREAD, &pending), 0);
    return pending;
  }

  CUdpReceiver receiver;
  UdpSender sender;
  std::uint16_t port = 0;
  SOCKET socket = INVALID_SOCKET;
};

TEST(WineSocketLibrary, GrantsVersion11AsAsked) {
  WSADATA data{};
  ASSERT_EQ(::WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(data.wVersion, 0x0101);
  ::WSACleanup();
}

// Windows counts every byte waiting; Wine, like Linux, only the next datagram's.
TEST_F(WineSockets, PendingQueryGivesTheNextDatagramOnly) {
  Send(5);
  Send(20);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Pending(), 5u);
}

// So an empty datagram first in line reads as nothing waiting, though the socket is readable.
TEST_F(WineSockets, EmptyDatagramFirstReadsAsNothingPending) {
  Send(0);
  Send(5);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Pending(), 0u);
  CDataBlock block(65536);
  EXPECT_EQ(receiver.ReceiveBlock(block, 0), 0);
  EXPECT_EQ(receiver.ReceiveBlock(block, 0), 5);
}

// Unlike Linux, which cuts a long datagram silently, recvfrom fails with WSAEMSGSIZE, and the
// datagram is gone.
TEST_F(WineSockets, LongerDatagramFailsWithMessageSizeAndIsConsumed) {
  Send(20);
  Send(4);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  char buffer[10];
  EXPECT_EQ(::recv(socket, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(::WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(::recv(socket, buffer, sizeof buffer, 0), 4);
}

}  // namespace
