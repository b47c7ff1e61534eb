// The two costs every pass of the forwarding loop pays, next to the bare system call they wrap:
// a poll with nothing waiting, and the receive of one 64-byte datagram.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>

#include "engine/forwarding_pass.h"
#include "engine/udp_receiver.h"
#include "tests/support/udp_sender.h"

namespace {

constexpr std::array<std::uint8_t, 64> kPayload{};

// A bare socket bound to a loopback port, as the peer the receiver is measured against.
class BareSocket {
 public:
  BareSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~BareSocket() { ::close(m_fd); }
  BareSocket(const BareSocket&) = delete;
  BareSocket& operator=(const BareSocket&) = delete;
  ssize_t Receive(std::uint8_t* buffer, std::size_t size) const {
    return ::recvfrom(m_fd, buffer, size, MSG_DONTWAIT, nullptr, nullptr);
  }
  std::uint16_t Port() const { return m_port; }

 private:
  int m_fd;
  std::uint16_t m_port = 0;
};

void ReceiveBlockIdle(benchmark::State& state) {
  CUdpReceiver receiver;
  receiver.Open(qv::test::FreeUdpPort(), 0);
  CDataBlock block(qv::ForwardingPass::kBlockSize);
  for (auto _ : state) benchmark::DoNotOptimize(receiver.ReceiveBlock(block, 0));
}

void BareRecvfromIdle(benchmark::State& state) {
  BareSocket socket;
  std::array<std::uint8_t, 65536> buffer{};
  for (auto _ : state) benchmark::DoNotOptimize(socket.Receive(buffer.data(), buffer.size()));
}

// The send is part of each iteration for both, so the difference between them is the receive.
void ReceiveBlockOne64(benchmark::State& state) {
  const std::uint16_t port = qv::test::FreeUdpPort();
  CUdpReceiver receiver;
  receiver.Open(port, 0);
  CDataBlock block(qv::ForwardingPass::kBlockSize);
  qv::test::UdpSender sender;
  for (auto _ : state) {
    sender.Send(port, kPayload);
    while (receiver.ReceiveBlock(block, 0) == 0) {
    }
  }
}

void BareRecvfromOne64(benchmark::State& state) {
  BareSocket socket;
  qv::test::UdpSender sender;
  std::array<std::uint8_t, 65536> buffer{};
  for (auto _ : state) {
    sender.Send(socket.Port(), kPayload);
    while (socket.Receive(buffer.data(), buffer.size()) < 0) {
    }
  }
}

BENCHMARK(ReceiveBlockIdle);
BENCHMARK(BareRecvfromIdle);
BENCHMARK(ReceiveBlockOne64);
BENCHMARK(BareRecvfromOne64);

}  // namespace
