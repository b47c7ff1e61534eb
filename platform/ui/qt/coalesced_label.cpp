#include "platform/ui/qt/coalesced_label.h"

#include <QAnyStringView>
#include <QFontMetricsF>
#include <QTimerEvent>
#include <QUtf8StringView>
#include <algorithm>
#include <utility>

#include "platform/ui/qt/qt_text.h"

namespace qv::ui {
namespace {

// The templates were laid out for MS Sans Serif, whose capitals are narrower than Liberation
// Sans's: a static text that would run into what follows it is set up to this much tighter per
// character.
constexpr qreal kMaxTightening = 0.75;

}  // namespace

CoalescedLabel::CoalescedLabel(QWidget* parent, const QString& text)
    : QLabel(parent), m_text(text) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setAutoFillBackground(true);
  QLabel::setText(text);
}

void CoalescedLabel::SetText(std::string_view text) {
  const Overwrite overwrite = OverwriteAscii(text);
  if (overwrite == Overwrite::Same) return;
  if (overwrite == Overwrite::NotTried) {
    const QUtf8StringView utf8(text.data(), static_cast<qsizetype>(text.size()));
    if (QAnyStringView::equal(m_text, utf8)) return;
    m_text = ToQString(text);
  }
  Follow(m_pace.Changed(TextPace::Clock::now));
}

// Compares and copies in one pass, from the first character that differs on. Makes a copy of the
// string only while the label still shares the text it shows: once per paint.
CoalescedLabel::Overwrite CoalescedLabel::OverwriteAscii(std::string_view text) {
  const auto size = static_cast<qsizetype>(text.size());
  if (m_text.size() != size || !std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      })) {
    return Overwrite::NotTried;
  }
  const QChar* shown = m_text.constData();
  qsizetype index = 0;
  while (index < size && shown[index] == QLatin1Char(text[index])) ++index;
  if (index == size) return Overwrite::Same;
  QChar* characters = m_text.data();
  for (; index < size; ++index) characters[index] = QLatin1Char(text[index]);
  return Overwrite::Changed;
}

void CoalescedLabel::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_timer.timerId()) {
    QLabel::timerEvent(event);
    return;
  }
  m_timer.stop();
  Follow(m_pace.TimerCame(TextPace::Clock::now()));
}

void CoalescedLabel::Follow(const TextPace::Step& step) {
  if (step.paint) ShowText();
  if (step.timerAt) {
    m_timer.start(TextPace::MillisecondsUntil(*step.timerAt, TextPace::Clock::now()), this);
  }
}

void CoalescedLabel::SetRoom(qreal room) {
  m_room = room;
  const QFontMetricsF metrics(parentWidget()->font());
  m_widestDigit = QLatin1Char('0');
  for (char digit = '1'; digit <= '9'; ++digit) {
    if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(m_widestDigit)) {
      m_widestDigit = QLatin1Char(digit);
    }
  }
  m_fittedShape.reset();
  FitText();
}

void CoalescedLabel::ShowText() {
  QLabel::setText(m_text);
  if (m_room) FitText();
}

// Tightens the letter spacing of a text that would not fit its room. Texts of one shape (the same
// characters but for their digits, as a counter's) are fitted alike, to the shape with its
// digits all the widest one: the font is measured and set once per shape, not once per text.
void CoalescedLabel::FitText() {
  QString shape = text();
  for (QChar& character : shape) {
    if (character.isDigit()) character = m_widestDigit;
  }
  if (m_fittedShape == shape) return;
  QFont fitted = parentWidget()->font();
  const qreal width = QFontMetricsF(fitted).horizontalAdvance(shape);
  if (width > *m_room && !shape.isEmpty()) {
    const qreal tightening = (width - *m_room) / static_cast<qreal>(shape.size());
    fitted.setLetterSpacing(QFont::AbsoluteSpacing, -std::min(tightening, kMaxTightening));
  }
  setFont(fitted);
  m_fittedShape = std::move(shape);
}

}  // namespace qv::ui
