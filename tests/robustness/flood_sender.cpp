#include "tests/robustness/flood_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "tests/robustness/flood_datagram.h"

namespace qv::test {
namespace {

constexpr std::uint32_t kSmallSizes = 64;

}  // namespace

FloodSender::FloodSender(std::uint16_t port, FloodPlan plan, std::span<const std::uint8_t> noise)
    : m_socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)),
      m_thread([this, port, plan, noise](std::stop_token stop) { Run(port, plan, noise, stop); }) {}

// The thread is joined before the socket is closed, since Run may still be using the descriptor.
FloodSender::~FloodSender() {
  m_thread.request_stop();
  m_thread.join();
  if (m_socket >= 0) ::close(m_socket);
}

void FloodSender::Run(std::uint16_t port, FloodPlan plan, std::span<const std::uint8_t> noise,
                      std::stop_token stop) {
  std::mt19937 random(plan.randomStart);
  std::uniform_int_distribution<std::uint32_t> anySize(0, kLargestFloodDatagram);
  std::uniform_int_distribution<std::uint32_t> smallSize(0, kSmallSizes);
  std::bernoulli_distribution small(0.5);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<std::uint8_t> datagram;
  const auto end = std::chrono::steady_clock::now() + plan.duration;
  for (std::uint32_t sequence = 0;
       sequence < plan.count && !stop.stop_requested() && std::chrono::steady_clock::now() < end;
       ++sequence) {
    MakeFloodDatagram(sequence, small(random) ? smallSize(random) : anySize(random), noise,
                      datagram);
    // Nothing listens while the loop is stopped; such datagrams are lost, as they may be.
    if (::sendto(m_socket, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0)
      ++m_sent;
  }
  m_done = true;
}

}  // namespace qv::test
