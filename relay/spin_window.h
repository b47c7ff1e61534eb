// How long the relay keeps looking for the next datagram without sleeping once the last one has
// gone out: while datagrams come closer together than the window it never waits to be woken, and
// once they stop it sleeps again when the window closes.
#pragma once

#include <chrono>

namespace qv::relay {

class SpinWindow {
 public:
  using Clock = std::chrono::steady_clock;

  // 0: no window, the relay sleeps as soon as nothing waits.
  void SetLength(std::chrono::microseconds length) { m_length = length; }
  // A datagram came: the window opens anew at the next look that finds nothing.
  void Saw() { m_fresh = true; }
  // Whether a look that found nothing should look again at once instead of sleeping.
  bool Open(Clock::time_point now);

 private:
  std::chrono::microseconds m_length{0};
  bool m_fresh = false;
  Clock::time_point m_closes;
};

}  // namespace qv::relay
