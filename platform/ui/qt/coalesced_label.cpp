#include "platform/ui/qt/coalesced_label.h"

#include <QScreen>
#include <QTimerEvent>
#include <cmath>
#include <utility>

namespace qv::ui {
namespace {

// When the screen does not say how often it refreshes.
constexpr qreal kDefaultFrameRate = 60.0;

}  // namespace

CoalescedLabel::CoalescedLabel(QWidget* parent, const QString& text,
                               std::function<void(QLabel&)> fitText)
    : QLabel(parent), m_text(text), m_fitText(std::move(fitText)) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QLabel::setText(text);
}

void CoalescedLabel::SetText(const QString& text) {
  if (text == m_text) return;
  m_text = text;
  if (m_frame.isActive()) {
    m_waiting = true;
    return;
  }
  ShowText();
  m_frame.start(FrameMs(), this);
}

void CoalescedLabel::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_frame.timerId()) {
    QLabel::timerEvent(event);
    return;
  }
  if (!std::exchange(m_waiting, false)) {
    m_frame.stop();
    return;
  }
  ShowText();
}

void CoalescedLabel::ShowText() {
  QLabel::setText(m_text);
  if (m_fitText) m_fitText(*this);
}

int CoalescedLabel::FrameMs() const {
  const QScreen* shownOn = screen();
  const qreal rate = shownOn != nullptr && shownOn->refreshRate() >= 1.0 ? shownOn->refreshRate()
                                                                         : kDefaultFrameRate;
  return static_cast<int>(std::ceil(1000.0 / rate));
}

}  // namespace qv::ui
