#include "platform/ui/dialog.h"

#include "platform/ui/descriptor_reserve.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box_window.h"
#include "platform/ui/resources.h"
#include "platform/ui/test_hooks.h"

namespace qv::ui {

Dialog::Dialog(int templateId, Dialog* owner) : m_templateId(templateId), m_owner(owner) {}

Dialog::~Dialog() = default;

int Dialog::DoModal() {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(m_templateId);
  // A dialog already running is refused too: a nested run would replace the window in use.
  if (dialogTemplate == nullptr || m_window != nullptr) return -1;

  // Declared before modalRun, so it is destroyed after it: the dialog leaves the modal stack and
  // loses its queued commands while the window still exists. The menu goes first because it was
  // built on the window.
  struct WindowRelease {
    Dialog& dialog;
    ~WindowRelease() {
      dialog.m_systemMenu.reset();
      dialog.m_window.reset();
    }
  } windowRelease{*this};
  descriptor_reserve::Refill();
  // Looked up before modalRun pushes this dialog, which would otherwise be found as its own owner.
  Dialog* owner = m_owner != nullptr ? m_owner : Dispatcher::FrontDialog();
  m_ended = false;
  m_window = std::make_unique<DialogWindow>(*this, *dialogTemplate,
                                            owner != nullptr ? owner->m_window.get() : nullptr);
  if ((dialogTemplate->style & WS_SYSMENU) != 0) m_systemMenu.emplace(*m_window);
  const Dispatcher::ModalRun modalRun(*this);

  const bool focusFirstTabStop = OnInitDialog();
  // When OnInitDialog has already called EndDialog, the window is never shown and the result is
  // returned at once.
  if (!m_ended) {
    m_window->Show();
    if (focusFirstTabStop) m_window->FocusFirstTabStop();
    Dispatcher::RunModalLoop(this, [this] { return m_ended; });
  }
  m_window->Hide();
  return m_result;
}

void Dialog::EndDialog(int result) {
  // Only records the outcome; the calling handler runs on to its end before the loop sees m_ended.
  m_result = result;
  m_ended = true;
}

void Dialog::PostCommand(int id) { Dispatcher::Post(*this, CommandKind::Command, id); }

bool Dialog::UpdateData(bool saveAndValidate) {
  DataExchange dx(*this, saveAndValidate);
  DoDataExchange(dx);
  return !dx.Failed();
}

bool Dialog::PumpOneMessage() { return Dispatcher::PumpOneMessage(*this); }

void Dialog::SetKeyboardBlocked(bool blocked) {
  if (m_window) m_window->SetKeyboardBlocked(blocked);
}

std::string Dialog::GetItemText(int id) const { return m_window ? m_window->GetItemText(id) : ""; }

bool Dialog::ItemTextIs(int id, std::string_view text) const {
  // A missing window counts as empty text, in agreement with GetItemText.
  return m_window ? m_window->ItemTextIs(id, text) : text.empty();
}

void Dialog::SetItemText(int id, std::string_view text) {
  if (!m_window) return;
  g_testHooks.textWrite.Notify(id);
  m_window->SetItemText(id, text);
}

int Dialog::GetCheck(int id) const { return m_window ? m_window->Check(id) : 0; }

void Dialog::SetCheck(int id, int state) {
  if (m_window) m_window->SetCheck(id, state);
}

void Dialog::EnableItem(int id, bool enable) {
  if (m_window) m_window->Enable(id, enable);
}

bool Dialog::IsItemEnabled(int id) const { return m_window && m_window->IsEnabled(id); }

void Dialog::GotoItem(int id) {
  if (m_window) m_window->GotoItem(id);
}

int Dialog::MessageBox(std::string_view text, unsigned type) {
  return RunMessageBox(this, text, type);
}

SystemMenu* Dialog::GetSystemMenu() { return m_window && m_systemMenu ? &*m_systemMenu : nullptr; }

void Dialog::SetIcon(const Icon& icon, bool bigIcon) {
  if (m_window) m_window->SetIcon(icon, bigIcon);
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
  if (UpdateData(true)) EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

// As the window system's dialog procedure does: Close becomes the cancel command, queued.
void Dialog::OnSysCommand(int id) {
  // The low four bits of a system command are not part of its number: 0xF063 & 0xFFF0 is 0xF060,
  // SC_CLOSE.
  if ((id & 0xFFF0) == SC_CLOSE) Dispatcher::Post(*this, CommandKind::Command, IDCANCEL);
}

bool Dialog::OnCmdMsg(int id) {
  switch (id) {
    case IDOK: OnOK(); return true;
    case IDCANCEL: OnCancel(); return true;
    default: return false;
  }
}

int MessageBox(std::string_view text, unsigned type) {
  return RunMessageBox(Dispatcher::FrontDialog(), text, type);
}

std::string LoadString(int id) { return std::string(FindString(id)); }

}  // namespace qv::ui
