// The window of a running dialog, made from its template by the toolkit backend (internal).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/dialog_template.h"
#include "platform/ui/icon.h"
#include "platform/ui/system_menu.h"

namespace qv::ui {

class Dialog;

class DialogWindow {
 public:
  // Creates the window and its controls, hidden. owner: the window it is modal to, or null.
  DialogWindow(Dialog& dialog, const DialogTemplate& dialogTemplate, DialogWindow* owner);
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // Centred over the owner, or on the screen without one, and active; the owner takes no focus
  // while it is up.
  void Show();
  // Hidden; the owner is active again, with the control that had its focus.
  void Hide();
  void FocusFirstTabStop();

  std::string GetItemText(int id) const;
  bool ItemTextIs(int id, std::string_view text) const;
  void SetItemText(int id, std::string_view text);
  int Check(int id) const;
  void SetCheck(int id, int state);
  void Enable(int id, bool enable);
  bool IsEnabled(int id) const;
  void GotoItem(int id);
  void SetKeyboardBlocked(bool blocked);
  void SetIcon(const Icon& icon, bool bigIcon);
  // An entry the program appended to the dialog's system menu.
  void AppendSystemMenuItem(const SystemMenu::Item& item);

  struct Impl;
  Impl& GetImpl() const { return *m_impl; }

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qv::ui
