// The receiver's socket as a POSIX descriptor: never inherited, never one of the standard streams;
// and what Linux sockets do that the receiver is built around (the Windows counterparts are in
// udp_receiver_win32_test.cpp).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "engine/udp_receiver.h"
#include "tests/support/udp_sender.h"

namespace {

using qv::test::FreeUdpPort;
using qv::test::UdpSender;

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

TEST(ReceiverDescriptors, SocketIsCloseOnExec) {
  CUdpReceiver receiver;
  ASSERT_EQ(receiver.Open(FreeUdpPort(), 0), CUdpReceiver::kOpened);
  EXPECT_NE(::fcntl(static_cast<int>(receiver.m_hSocket), F_GETFD) & FD_CLOEXEC, 0);
}

// Without a socket there is nothing to read: descriptor 0, whatever it is, is left alone.
TEST(ReceiverDescriptors, WithoutASocketReceivingFails) {
  CUdpReceiver source;
  const std::uint16_t port = FreeUdpPort();
  ASSERT_EQ(source.Open(port, 0), CUdpReceiver::kOpened);
  UdpSender().Send(port, Pattern(6));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int savedInput = ::dup(STDIN_FILENO);
  ::dup2(static_cast<int>(source.m_hSocket), STDIN_FILENO);
  std::int32_t received = 0;
  {
    CUdpReceiver unopened;
    CDataBlock block(64);
    received = unopened.ReceiveBlock(block, 0);
  }
  ::dup2(savedInput, STDIN_FILENO);
  ::close(savedInput);
  EXPECT_EQ(received, -1);
}

TEST(ReceiverDescriptors, NeverTakesTheStandardStreams) {
  const int savedInput = ::dup(STDIN_FILENO);
  ::close(STDIN_FILENO);
  {
    CUdpReceiver receiver;
    ASSERT_EQ(receiver.Open(FreeUdpPort(), 0), CUdpReceiver::kOpened);
    EXPECT_GT(receiver.m_hSocket, 2u);
  }
  ::dup2(savedInput, STDIN_FILENO);
  ::close(savedInput);
}

// FIONREAD gives the next datagram's size only, as under Wine; Windows counts every byte waiting.
TEST(LinuxSockets, PendingQueryGivesTheNextDatagramOnly) {
  CUdpReceiver receiver;
  const std::uint16_t port = FreeUdpPort();
  ASSERT_EQ(receiver.Open(port, 0), CUdpReceiver::kOpened);
  UdpSender sender;
  sender.Send(port, Pattern(5));
  sender.Send(port, Pattern(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int pending = 0;
  ASSERT_EQ(::ioctl(static_cast<int>(receiver.m_hSocket), FIONREAD, &pending), 0);
  EXPECT_EQ(pending, 5);
}

// A long datagram is cut silently, where Windows fails with WSAEMSGSIZE: only MSG_TRUNC tells.
TEST(LinuxSockets, LongerDatagramIsCutSilently) {
  CUdpReceiver receiver;
  const std::uint16_t port = FreeUdpPort();
  ASSERT_EQ(receiver.Open(port, 0), CUdpReceiver::kOpened);
  UdpSender().Send(port, Pattern(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::uint8_t buffer[10];
  EXPECT_EQ(::recv(static_cast<int>(receiver.m_hSocket), buffer, sizeof buffer, 0), 10);
}

}  // namespace
