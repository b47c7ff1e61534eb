// Modal dialogs built from the program's templates: the framework's CDialog.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/data_exchange.h"
#include "platform/ui/icon.h"
#include "platform/ui/ids.h"
#include "platform/ui/system_menu.h"

namespace qv::ui {

class DialogWindow;

// Commands reach a dialog through the framework's own queue, one at a time, dispatched by the
// modal run and by PumpOneMessage; the toolkit only ever queues them. Button clicks, the OK
// command (the default button, Enter), the cancel command (Escape), system commands (the system
// menu, the close box) and help (F1) all go that way.
class Dialog {
 public:
  // owner: the window that the dialog is modal to; without one, the dialog in front.
  explicit Dialog(int templateId, Dialog* owner = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Creates the window from the template, runs OnInitDialog, shows the window and dispatches
  // commands until EndDialog; then destroys the window. Returns EndDialog's result (IDOK or
  // IDCANCEL from the base handlers), or -1 when the template is missing.
  int DoModal();
  // Ends the modal run with result once control returns to it.
  void EndDialog(int result);
  // Queues a command for this dialog, as a click on a button does; the modal run dispatches it in
  // turn. Queued from OnInitDialog, it runs once the window is shown.
  void PostCommand(int id);

  // saveAndValidate: read the controls into the fields (false when a field was refused);
  // otherwise refresh the controls from the fields.
  bool UpdateData(bool saveAndValidate = true);

  // One pass of a loop that keeps the dialog alive: gives the toolkit a chance to handle an event
  // (Win32: one message of the dialog, every pass; Qt: what is pending, skipped when it had one
  // less than a millisecond ago), then dispatches at most one queued command of this dialog.
  // Never waits. True when a command was dispatched.
  bool PumpOneMessage();

  // While blocked, keys, shortcuts and input-method text aimed at the dialog and its controls are
  // dropped (Tab, Enter, Escape and F1 included). Mouse clicks and accessibility actions still
  // work; boxes and dialogs opened meanwhile take keys as usual.
  void SetKeyboardBlocked(bool blocked);

  // Controls by identifier. Without a window or for an unknown identifier they read as empty,
  // 0 or false, and writes do nothing.
  std::string GetItemText(int id) const;
  // Whether the control shows exactly this text; cheaper than reading it.
  bool ItemTextIs(int id, std::string_view text) const;
  void SetItemText(int id, std::string_view text);
  int GetCheck(int id) const;
  void SetCheck(int id, int state);
  void EnableItem(int id, bool enable);
  bool IsItemEnabled(int id) const;
  // Focuses the control; an edit field gets its whole text selected.
  void GotoItem(int id);

  // A modal box owned by this dialog, captioned with the application's title, button OK.
  // type: MB_OK, optionally with MB_ICONEXCLAMATION. Returns IDOK.
  int MessageBox(std::string_view text, unsigned type = MB_OK);

  // Null without a window, or when the template has no system menu.
  SystemMenu* GetSystemMenu();
  void SetIcon(const Icon& icon, bool bigIcon);

  int TemplateId() const { return m_templateId; }
  bool HasWindow() const { return m_window != nullptr; }

 protected:
  // Runs after the window and its controls exist, before it is shown. The base refreshes the
  // controls. True: the framework focuses the first tab stop.
  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange& dx);
  // The base reads the controls and ends the dialog with IDOK only when that succeeded.
  virtual void OnOK();
  // The base ends the dialog with IDCANCEL.
  virtual void OnCancel();
  // The base turns SC_CLOSE into the cancel command; other system commands do nothing.
  virtual void OnSysCommand(int id);
  // Routes a command to a handler; false when none takes it, and the command goes on to the
  // application. The base takes IDOK (OnOK) and IDCANCEL (OnCancel).
  virtual bool OnCmdMsg(int id);

 private:
  friend class Dispatcher;

  int m_templateId;
  Dialog* m_owner;
  std::unique_ptr<DialogWindow> m_window;
  std::optional<SystemMenu> m_systemMenu;
  bool m_ended = false;
  int m_result = IDCANCEL;
};

// A modal box owned by the dialog in front (none when no dialog runs): the framework's
// application message box.
int MessageBox(std::string_view text, unsigned type = MB_OK);

// The text of a string-table entry; empty when there is none.
std::string LoadString(int id);

}  // namespace qv::ui
