// The pace of a changing static text, on a clock the test moves: when a change is painted, when
// the timer is armed, and what a timer that comes paints.
#include "platform/ui/text_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace qv::ui {
namespace {

using std::chrono::milliseconds;

enum class Kind { Change, Timer };

// One thing that happened to the text at a time, and the step the pace answers with.
struct Event {
  Kind kind;
  int ms;         // when, from the clock's start
  bool paint;     // paint the latest text now
  int timerAtMs;  // the timer armed for then; -1: none
};

struct PaceCase {
  const char* name;
  std::vector<Event> events;
  int clockReads;  // how often the changes read the clock
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class Pace : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pace, PaintsAtOnceAfterAPauseAndOtherwiseAtTheIntervalsEnd) {
  const TextPace::Clock::time_point start;
  TextPace pace;
  int clockReads = 0;
  for (const Event& event : GetParam().events) {
    const TextPace::Clock::time_point now = start + milliseconds(event.ms);
    const auto readClock = [&] {
      ++clockReads;
      return now;
    };
    const TextPace::Step step =
        event.kind == Kind::Change ? pace.Changed(readClock) : pace.TimerCame(now);
    const std::string at = std::to_string(event.ms) + " ms";
    EXPECT_EQ(step.paint, event.paint) << at;
    if (event.timerAtMs < 0) {
      EXPECT_FALSE(step.timerAt) << at;
    } else {
      EXPECT_EQ(step.timerAt, start + milliseconds(event.timerAtMs)) << at;
    }
  }
  EXPECT_EQ(clockReads, GetParam().clockReads);
}

constexpr Kind kChange = Kind::Change;
constexpr Kind kTimer = Kind::Timer;
static_assert(kTextPaintIntervalMs == 200, "the rows are written for 5 paints a second");

INSTANTIATE_TEST_SUITE_P(
    Texts, Pace,
    ::testing::Values(
        PaceCase{"FirstChangeAtOnce", {{kChange, 0, true, -1}}, 1},
        PaceCase{"AfterAPauseAtOnce",
                 {{kChange, 0, true, -1}, {kChange, 200, true, -1}, {kChange, 5000, true, -1}},
                 3},
        PaceCase{"WithinTheIntervalAtItsEnd",
                 {{kChange, 0, true, -1},
                  {kChange, 50, false, 200},
                  {kChange, 120, false, -1},
                  {kChange, 199, false, -1},
                  {kTimer, 200, true, -1}},
                 2},
        // Each paint starts an interval of its own: the next change waits for its end.
        PaceCase{"ABurstAtMostOncePerInterval",
                 {{kChange, 0, true, -1},
                  {kChange, 1, false, 200},
                  {kTimer, 203, true, -1},
                  {kChange, 204, false, 403},
                  {kChange, 300, false, -1},
                  {kTimer, 403, true, -1},
                  {kChange, 404, false, 603},
                  {kTimer, 603, true, -1}},
                 4},
        PaceCase{"LateTimerCountsFromItsPaint",
                 {{kChange, 0, true, -1},
                  {kChange, 100, false, 200},
                  {kTimer, 260, true, -1},
                  {kChange, 300, false, 460},
                  {kTimer, 460, true, -1},
                  {kChange, 660, true, -1}},
                 4},
        PaceCase{"EarlyTimerArmedAgain",
                 {{kChange, 0, true, -1},
                  {kChange, 10, false, 200},
                  {kTimer, 190, false, 200},
                  {kChange, 195, false, -1},
                  {kTimer, 200, true, -1}},
                 2},
        PaceCase{"TimerWithNothingWaitingPaintsNothing",
                 {{kChange, 0, true, -1}, {kTimer, 200, false, -1}, {kChange, 250, true, -1}},
                 2}),
    [](const ::testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.name); });

struct WaitCase {
  const char* name;
  std::chrono::nanoseconds until;
  int milliseconds;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class TimerWait : public ::testing::TestWithParam<WaitCase> {};

// A timer armed for the whole milliseconds, rounded up, never comes before the time it was asked
// for.
TEST_P(TimerWait, IsTheWholeMillisecondsRoundedUp) {
  const TextPace::Clock::time_point now;
  EXPECT_EQ(TextPace::MillisecondsUntil(now + GetParam().until, now), GetParam().milliseconds);
}

INSTANTIATE_TEST_SUITE_P(
    Times, TimerWait,
    ::testing::Values(WaitCase{"Whole", milliseconds(200), 200},
                      WaitCase{"Fraction", std::chrono::microseconds(199'200), 200},
                      WaitCase{"OneNanosecond", std::chrono::nanoseconds(1), 1},
                      WaitCase{"Now", std::chrono::nanoseconds(0), 0},
                      WaitCase{"Past", -milliseconds(3), 0}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::ui
