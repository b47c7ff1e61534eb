// Floods a UDP port on 127.0.0.1 from a thread of its own, at full speed, with flood datagrams.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <thread>

namespace qv::test {

struct FloodPlan {
  std::uint32_t count;                 // stops after this many datagrams...
  std::chrono::milliseconds duration;  // ...or once this long has passed, whichever comes first
  std::uint32_t randomStart;           // of the sizes
};

class FloodSender {
 public:
  // Sizes are drawn half the time from 0 to 65507 and half the time from 0 to 64, so that the
  // small and the empty datagrams come up often too. The payloads come from noise, which must
  // outlive the sender.
  FloodSender(std::uint16_t port, FloodPlan plan, std::span<const std::uint8_t> noise);
  ~FloodSender();
  FloodSender(const FloodSender&) = delete;
  FloodSender& operator=(const FloodSender&) = delete;

  bool Done() const { return m_done.load(); }
  std::uint32_t Sent() const { return m_sent.load(); }

 private:
  void Run(std::uint16_t port, FloodPlan plan, std::span<const std::uint8_t> noise,
           std::stop_token stop);

  int m_socket;  // opened and closed with the sender, not on its thread
  std::atomic<bool> m_done = false;
  std::atomic<std::uint32_t> m_sent = 0;
  std::jthread m_thread;
};

}  // namespace qv::test
