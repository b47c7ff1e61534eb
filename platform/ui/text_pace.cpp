#include "platform/ui/text_pace.h"

#include <algorithm>

namespace qv::ui {
namespace {

constexpr std::chrono::milliseconds kInterval(kTextPaintIntervalMs);

}  // namespace

TextPace::Step TextPace::ChangedAt(Clock::time_point now) {
  if (!m_painted || now - *m_painted >= kInterval) {
    m_painted = now;
    return {.paint = true, .timerAt = std::nullopt};
  }
  m_due = *m_painted + kInterval;
  return {.paint = false, .timerAt = m_due};
}

// Qt's coarse timers may come a little early, which would put two paints closer than an interval.
TextPace::Step TextPace::TimerCame(Clock::time_point now) {
  if (!m_due) return {};
  if (now < *m_due) return {.paint = false, .timerAt = m_due};
  m_due.reset();
  m_painted = now;
  return {.paint = true, .timerAt = std::nullopt};
}

int TextPace::MillisecondsUntil(Clock::time_point at, Clock::time_point now) {
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - now);
  return static_cast<int>(std::max(wait, std::chrono::milliseconds(0)).count());
}

}  // namespace qv::ui
