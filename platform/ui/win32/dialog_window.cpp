// A running dialog's window (Win32 backend): made by the window system's dialog manager from the
// template in the program file's resources; its dialog procedure queues the commands for the
// framework and draws the icon of the minimised window.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ui/dispatcher.h"
#include "platform/ui/icon_layout.h"
#include "platform/ui/ids.h"
#include "platform/ui/win32/dialog_window_impl.h"

namespace qv::ui {
namespace {

std::vector<DialogWindow::Impl*> g_windows;

// The template of that number from the program file, with WS_VISIBLE cleared: the framework shows
// the window once its initialisation has run. Empty when the program file has none.
std::vector<DWORD> LoadTemplate(int id) {
  const HMODULE module = GetModuleHandleA(nullptr);
  const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), RT_DIALOG);
  const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  const DWORD size = SizeofResource(module, found);
  // DWORDs keep the copy aligned as the dialog manager wants it.
  std::vector<DWORD> copy((size + sizeof(DWORD) - 1) / sizeof(DWORD));
  std::memcpy(copy.data(), data, size);
  // An extended template starts with its version 1 and 0xFFFF; its style follows the help
  // identifier and the extended style. A classic one starts with the style.
  WORD head[2];
  std::memcpy(head, copy.data(), sizeof head);
  DWORD& style = copy[head[0] == 1 && head[1] == 0xFFFF ? 3 : 0];
  style &= ~WS_VISIBLE;
  return copy;
}

void Post(DialogWindow::Impl& window, CommandKind kind, WPARAM id) {
  Dispatcher::Post(window.dialog, kind, static_cast<int>(id));
}

// The icon drawn centred in the client area of the minimised window.
void PaintIcon(const DialogWindow::Impl& window) {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(window.hwnd, &paint);
  SendMessageA(window.hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(window.hwnd, &client);
  DrawIcon(dc, CenteredIconOffset(client.right - client.left, GetSystemMetrics(SM_CXICON)),
           CenteredIconOffset(client.bottom - client.top, GetSystemMetrics(SM_CYICON)),
           window.bigIcon);
  EndPaint(window.hwnd, &paint);
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    reinterpret_cast<DialogWindow::Impl*>(lParam)->hwnd = hwnd;
    return FALSE;  // the framework focuses the first tab stop after its own initialisation
  }
  DialogWindow::Impl* window = FindDialogWindow(hwnd);
  if (window == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      // Clicks, and the OK and cancel commands the dialog manager makes of Enter and Escape;
      // the edit fields' notifications are of no interest.
      if (HIWORD(wParam) == BN_CLICKED || lParam == 0) {
        Post(*window, CommandKind::Command, LOWORD(wParam));
      }
      return TRUE;
    case WM_SYSCOMMAND:
      // The program's own entries and Close go to the framework; moving, the keyboard's menu
      // and the rest to the window system.
      if ((wParam & 0xFFF0) == SC_CLOSE || wParam < 0xF000) {
        Post(*window, CommandKind::SysCommand, wParam);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: Post(*window, CommandKind::SysCommand, SC_CLOSE); return TRUE;
    case WM_PAINT:
      if (!IsIconic(hwnd) || window->bigIcon == nullptr) return FALSE;
      PaintIcon(*window);
      return TRUE;
    case WM_TIMER: return window->pacedTexts && window->pacedTexts->OnTimer(wParam) ? TRUE : FALSE;
    case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(window->bigIcon);
    case WM_HELP:
      // F1 reaches the framework as its help command from the modal loop (win32/toolkit.cpp);
      // it is dropped while the dialog's keyboard is blocked.
      return TRUE;
    default: return FALSE;
  }
}

// Centred over the owner's window, or on the work area without one, and kept within the work
// area.
void Centre(HWND hwnd, HWND owner) {
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  RECT around = work;
  if (owner != nullptr) GetWindowRect(owner, &around);
  RECT frame;
  GetWindowRect(hwnd, &frame);
  const LONG width = frame.right - frame.left;
  const LONG height = frame.bottom - frame.top;
  const LONG x = std::clamp((around.left + around.right - width) / 2, work.left,
                            std::max(work.left, work.right - width));
  const LONG y = std::clamp((around.top + around.bottom - height) / 2, work.top,
                            std::max(work.top, work.bottom - height));
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The latest text of a static text, which its control may not show yet; null for other controls.
const std::string* PacedText(const DialogWindow::Impl& window, int id) {
  return window.pacedTexts ? window.pacedTexts->Find(id) : nullptr;
}

}  // namespace

DialogWindow::Impl* FindDialogWindow(HWND hwnd) {
  const auto found = std::ranges::find(g_windows, hwnd, &DialogWindow::Impl::hwnd);
  return hwnd != nullptr && found != g_windows.end() ? *found : nullptr;
}

DialogWindow::DialogWindow(Dialog& dialog, const DialogTemplate& dialogTemplate,
                           DialogWindow* owner)
    : m_impl(
          std::make_unique<Impl>(Impl{dialog, owner != nullptr ? owner->m_impl->hwnd : nullptr})) {
  g_windows.push_back(m_impl.get());
  const std::vector<DWORD> resource = LoadTemplate(dialogTemplate.id);
  if (resource.empty()) return;
  CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                             reinterpret_cast<LPCDLGTEMPLATEA>(resource.data()), m_impl->owner,
                             DialogProc, reinterpret_cast<LPARAM>(m_impl.get()));
  if (m_impl->hwnd != nullptr) m_impl->pacedTexts.emplace(m_impl->hwnd);
}

DialogWindow::~DialogWindow() {
  if (m_impl->hwnd != nullptr) DestroyWindow(m_impl->hwnd);
  std::erase(g_windows, m_impl.get());
}

// The owner is disabled while the dialog is up, as for the window system's own modal dialogs.
void DialogWindow::Show() {
  if (m_impl->hwnd == nullptr) return;
  if (m_impl->owner != nullptr) EnableWindow(m_impl->owner, FALSE);
  Centre(m_impl->hwnd, m_impl->owner);
  ShowWindow(m_impl->hwnd, SW_SHOW);
  SetForegroundWindow(m_impl->hwnd);
}

// Enabling the owner before hiding lets the window system activate it, and the dialog manager
// gives the focus back to the control that had it.
void DialogWindow::Hide() {
  if (m_impl->hwnd == nullptr) return;
  if (m_impl->owner != nullptr) EnableWindow(m_impl->owner, TRUE);
  ShowWindow(m_impl->hwnd, SW_HIDE);
}

void DialogWindow::FocusFirstTabStop() {
  if (m_impl->hwnd == nullptr) return;
  if (const HWND first = GetNextDlgTabItem(m_impl->hwnd, nullptr, FALSE)) {
    SendMessageA(m_impl->hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
  }
}

std::string DialogWindow::GetItemText(int id) const {
  if (const std::string* paced = PacedText(*m_impl, id)) return *paced;
  const HWND item = m_impl->hwnd != nullptr ? GetDlgItem(m_impl->hwnd, id) : nullptr;
  if (item == nullptr) return {};
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(item)) + 1, '\0');
  text.resize(GetDlgItemTextA(m_impl->hwnd, id, text.data(), static_cast<int>(text.size())));
  return text;
}

bool DialogWindow::ItemTextIs(int id, std::string_view text) const {
  if (const std::string* paced = PacedText(*m_impl, id)) return *paced == text;
  return GetItemText(id) == text;
}

void DialogWindow::SetItemText(int id, std::string_view text) {
  if (m_impl->hwnd == nullptr) return;
  if (m_impl->pacedTexts && m_impl->pacedTexts->Set(id, text)) return;
  SetDlgItemTextA(m_impl->hwnd, id, std::string(text).c_str());
}

int DialogWindow::Check(int id) const {
  return m_impl->hwnd != nullptr && IsDlgButtonChecked(m_impl->hwnd, id) == BST_CHECKED ? 1 : 0;
}

void DialogWindow::SetCheck(int id, int state) {
  if (m_impl->hwnd != nullptr) {
    CheckDlgButton(m_impl->hwnd, id, state != 0 ? BST_CHECKED : BST_UNCHECKED);
  }
}

void DialogWindow::Enable(int id, bool enable) {
  if (const HWND item = m_impl->hwnd != nullptr ? GetDlgItem(m_impl->hwnd, id) : nullptr) {
    EnableWindow(item, enable);
  }
}

bool DialogWindow::IsEnabled(int id) const {
  const HWND item = m_impl->hwnd != nullptr ? GetDlgItem(m_impl->hwnd, id) : nullptr;
  return item != nullptr && IsWindowEnabled(item);
}

// The dialog manager selects an edit field's whole text when it moves the focus there.
void DialogWindow::GotoItem(int id) {
  if (const HWND item = m_impl->hwnd != nullptr ? GetDlgItem(m_impl->hwnd, id) : nullptr) {
    SendMessageA(m_impl->hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE);
  }
}

void DialogWindow::SetKeyboardBlocked(bool blocked) { m_impl->keyboardBlocked = blocked; }

void DialogWindow::SetIcon(const Icon& icon, bool bigIcon) {
  if (m_impl->hwnd == nullptr) return;
  const HICON handle = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(icon.ResourceId()));
  SendMessageA(m_impl->hwnd, WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL,
               reinterpret_cast<LPARAM>(handle));
  if (bigIcon) m_impl->bigIcon = handle;
}

void DialogWindow::AppendSystemMenuItem(const SystemMenu::Item& item) {
  const HMENU menu = m_impl->hwnd != nullptr ? GetSystemMenu(m_impl->hwnd, FALSE) : nullptr;
  if (menu == nullptr) return;
  if (item.separator) {
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  } else {
    AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(item.id), item.text.c_str());
  }
}

}  // namespace qv::ui
