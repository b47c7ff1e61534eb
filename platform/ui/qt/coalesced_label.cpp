#include "platform/ui/qt/coalesced_label.h"

#include <QAnyStringView>
#include <QFontMetricsF>
#include <QScreen>
#include <QTimerEvent>
#include <QUtf8StringView>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/ui/qt/qt_text.h"

namespace qv::ui {
namespace {

// When the screen does not say how often it refreshes.
constexpr qreal kDefaultFrameRate = 60.0;
// The templates were laid out for MS Sans Serif, whose capitals are narrower than Liberation
// Sans's: a static text that would run into what follows it is set up to this much tighter per
// character.
constexpr qreal kMaxTightening = 0.75;

}  // namespace

CoalescedLabel::CoalescedLabel(QWidget* parent, const QString& text)
    : QLabel(parent), m_text(text) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QLabel::setText(text);
}

void CoalescedLabel::SetText(std::string_view text) {
  const QUtf8StringView utf8(text.data(), static_cast<qsizetype>(text.size()));
  if (QAnyStringView::equal(m_text, utf8)) return;
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && static_cast<std::size_t>(m_text.size()) == text.size()) {
    // Makes a copy only while the label still shares the text it shows: once per frame.
    QChar* characters = m_text.data();
    for (const char c : text) *characters++ = QLatin1Char(c);
  } else {
    m_text = ToQString(text);
  }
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

void CoalescedLabel::SetRoom(qreal room) {
  m_room = room;
  FitText();
}

void CoalescedLabel::ShowText() {
  QLabel::setText(m_text);
  if (m_room) FitText();
}

// Tightens the letter spacing of a text that would not fit its room.
void CoalescedLabel::FitText() {
  QFont fitted = parentWidget()->font();
  const QString shown = text();
  const qreal width = QFontMetricsF(fitted).horizontalAdvance(shown);
  if (width > *m_room && !shown.isEmpty()) {
    const qreal tightening = (width - *m_room) / static_cast<qreal>(shown.size());
    fitted.setLetterSpacing(QFont::AbsoluteSpacing, -std::min(tightening, kMaxTightening));
  }
  setFont(fitted);
}

int CoalescedLabel::FrameMs() const {
  const QScreen* shownOn = screen();
  const qreal rate = shownOn != nullptr && shownOn->refreshRate() >= 1.0 ? shownOn->refreshRate()
                                                                         : kDefaultFrameRate;
  return static_cast<int>(std::ceil(1000.0 / rate));
}

}  // namespace qv::ui
