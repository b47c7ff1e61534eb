// A static text whose changes reach the screen at most once per display frame, fitted to the room
// it has (Qt backend).
#pragma once

#include <QBasicTimer>
#include <QLabel>
#include <QString>
#include <optional>
#include <string_view>

namespace qv::ui {

// The forwarding loop sets the status text after every datagram, tens of thousands of times a
// second, while a screen shows some 60 frames. The latest text is kept at once, and is what the
// dialog reads back; the label shows it when no frame has passed since it last showed a change,
// and otherwise at the end of the frame, so between frames a change costs a string copy: nothing
// is measured, laid out or painted, and assistive technology, which Qt tells only when one
// listens, hears of it once per frame as well.
class CoalescedLabel final : public QLabel {
 public:
  // Shows text in the parent's font until it is given its room.
  CoalescedLabel(QWidget* parent, const QString& text);

  // How wide a text may be before it comes too close to what follows; the text shown now and
  // every later one are fitted to it.
  void SetRoom(qreal room);

  // The text last set, shown or still waiting for the frame's end.
  const QString& Text() const { return m_text; }
  // A text as long as the one before, in ASCII (a counter that did not gain a digit), is written
  // over the characters of the one before: no string is made for it.
  void SetText(std::string_view text);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void ShowText();
  void FitText();
  int FrameMs() const;

  QString m_text;
  bool m_waiting = false;  // a text set during the frame, shown at its end
  QBasicTimer m_frame;     // runs from a shown change until a frame passes without one
  std::optional<qreal> m_room;  // none given yet: nothing is fitted
};

}  // namespace qv::ui
