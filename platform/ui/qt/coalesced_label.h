// A static text whose changes reach the screen at a reader's pace, fitted to the room it has
// (Qt backend).
#pragma once

#include <QBasicTimer>
#include <QLabel>
#include <QString>
#include <optional>
#include <string_view>

#include "platform/ui/text_pace.h"

namespace qv::ui {

// The forwarding loop sets the status text after every datagram, tens of thousands of times a
// second; a person reads a count a few times a second. The latest text is kept at once, and is
// what the dialog reads back; the label shows it when its TextPace says (at once after a pause,
// otherwise at the paint interval's end), so between paints a change costs a string copy:
// nothing is measured, laid out or painted, and assistive technology, which Qt tells only when
// one listens, hears of it at the same pace. The label paints alone: it is opaque, so
// nothing beneath it is drawn again, and its size is fixed, so nothing is laid out.
class CoalescedLabel final : public QLabel {
 public:
  // Shows text in the parent's font until it is given its room.
  CoalescedLabel(QWidget* parent, const QString& text);

  // How wide a text may be before it comes too close to what follows; the text shown now and
  // every later one are fitted to it.
  void SetRoom(qreal room);

  // The text last set, shown or still waiting for the interval's end.
  const QString& Text() const { return m_text; }
  // A text as long as the one before, in ASCII (a counter that did not gain a digit), is written
  // over the characters of the one before: no string is made for it.
  void SetText(std::string_view text);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  enum class Overwrite { NotTried, Same, Changed };
  // A text as long as the one before, in ASCII, is written over it: Same when nothing differed.
  // Any other text is left to the caller (NotTried).
  Overwrite OverwriteAscii(std::string_view text);
  void Follow(const TextPace::Step& step);
  void ShowText();
  void FitText();

  QString m_text;
  TextPace m_pace;
  QBasicTimer m_timer;                   // armed while a text waits for the interval's end
  std::optional<qreal> m_room;           // none given yet: nothing is fitted
  std::optional<QString> m_fittedShape;  // of the text the font was last fitted to
  QChar m_widestDigit;  // of the parent's font: what every digit of a shape stands for
};

}  // namespace qv::ui
