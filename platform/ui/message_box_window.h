// The window of a message box, made by the toolkit backend (internal).
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/message_box_info.h"

namespace qv::ui {

class Dialog;
class DialogWindow;

// A box owned by owner (or by nothing), captioned with the application's title, with the one
// button OK; type may add MB_ICONEXCLAMATION. Dispatches commands until it is answered; IDOK.
int RunMessageBox(Dialog* owner, std::string_view text, unsigned type);

class MessageBoxWindow;

// The boxes now open, innermost last, with what each shows: a request to end the program answers
// them all.
std::vector<std::pair<MessageBoxWindow*, MessageBoxInfo>>& OpenBoxes();

class MessageBoxWindow {
 public:
  // Opens the box, modal to owner (or to nothing), with one OK button.
  MessageBoxWindow(DialogWindow* owner, std::string_view caption, std::string_view text,
                   MessageBoxIcon icon);
  ~MessageBoxWindow();
  MessageBoxWindow(const MessageBoxWindow&) = delete;
  MessageBoxWindow& operator=(const MessageBoxWindow&) = delete;

  bool IsOpen() const;
  // Presses the OK button.
  void PressOk();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qv::ui
