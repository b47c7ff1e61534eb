// A static text whose changes reach the screen at most once per display frame (Qt backend).
#pragma once

#include <QBasicTimer>
#include <QLabel>
#include <QString>
#include <functional>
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
  // fitText fits the label to a text it is about to show (font, spacing).
  CoalescedLabel(QWidget* parent, const QString& text, std::function<void(QLabel&)> fitText);

  // The text last set, shown or still waiting for the frame's end.
  const QString& Text() const { return m_text; }
  // A text as long as the one before, in ASCII (a counter that did not gain a digit), is written
  // over the characters of the one before: no string is made for it.
  void SetText(std::string_view text);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void ShowText();
  int FrameMs() const;

  QString m_text;
  bool m_waiting = false;  // a text set during the frame, shown at its end
  QBasicTimer m_frame;     // runs from a shown change until a frame passes without one
  std::function<void(QLabel&)> m_fitText;
};

}  // namespace qv::ui
