// How often a static text that keeps changing reaches the screen, on every backend.
#pragma once

#include <chrono>
#include <optional>

namespace qv::ui {

// At most this many milliseconds between two paints of a changing static text: 5 a second. A
// person reads a count a few times a second; each paint holds the forwarding loop and wakes the
// window system, and at 20 paints a second that alone doubled the loop's 99th percentile latency
// (bench/run_relay_bench.sh, 64 and 1,024 bytes at 5,000 datagrams a second).
inline constexpr int kTextPaintIntervalMs = 200;

// When one static text is painted. The backend keeps the latest text, so that it reads back at
// once, and does what each step says: paint that text, arm its timer. The first change after a
// pause is painted at once; a change within an interval of the last paint waits for the
// interval's end, when the latest text is painted: no two paints come closer than an interval, and
// the last text is always painted.
class TextPace {
 public:
  using Clock = std::chrono::steady_clock;

  struct Step {
    bool paint = false;                        // paint the latest text now
    std::optional<Clock::time_point> timerAt;  // arm the timer to come then
  };

  // The text changed. The clock (now(), a time point) is read only when no paint is due yet, so a
  // loop that changes the text after every datagram reads it a few times a second.
  template <typename Now>
  Step Changed(Now&& now) {
    if (m_due) return {};
    return ChangedAt(now());
  }
  // The timer armed by a step came at now. A timer that comes early is armed again.
  Step TimerCame(Clock::time_point now);

  // The whole milliseconds from now until at, rounded up: what a backend's timer is armed with.
  static int MillisecondsUntil(Clock::time_point at, Clock::time_point now);

 private:
  Step ChangedAt(Clock::time_point now);

  std::optional<Clock::time_point> m_painted;  // the last paint
  std::optional<Clock::time_point> m_due;      // the paint a change waits for
};

}  // namespace qv::ui
