// The static texts of a dialog, painted at a reader's pace (Win32 backend).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/win32/windows_api.h"
#include "platform/ui/text_pace.h"

namespace qv::ui {

// The forwarding loop sets the status text after every datagram, tens of thousands of times a
// second; a person reads a count a few times a second. The latest text of each static text is kept
// here at once, and is what the dialog reads back; the control gets it, and paints it there and
// then, when its TextPace says (at once after a pause, otherwise when the timer comes at the paint
// interval's end), so between paints a change costs a string copy. Assistive technology, which
// hears of the control's text, hears of it at the same pace.
class PacedTexts {
 public:
  // The dialog's static texts with an identifier, icons left out.
  explicit PacedTexts(HWND dialog);

  // The latest text of a static text; null for any other control.
  const std::string* Find(int id) const;
  // False for a control that is not a static text.
  bool Set(int id, std::string_view text);
  // The dialog's timer of that identifier came: the static text behind it gets the latest text
  // that waited for it. False for a timer of another kind.
  bool OnTimer(UINT_PTR timerId);

 private:
  struct Text {
    int id;
    HWND control;
    std::string latest;
    TextPace pace;
  };

  Text* Entry(int id);
  void Follow(Text& text, const TextPace::Step& step);
  static void Show(const Text& text);

  HWND m_dialog;
  std::vector<Text> m_texts;
};

}  // namespace qv::ui
