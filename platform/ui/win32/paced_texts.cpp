#include "platform/ui/win32/paced_texts.h"

#include <algorithm>
#include <array>

#include "platform/ui/dialog_template.h"

namespace qv::ui {
namespace {

// A control without an identifier: -1 in an extended template, 0xFFFF in a classic one.
bool HasIdentifier(int id) { return id != -1 && id != 0xFFFF; }

bool IsStaticText(HWND control) {
  std::array<char, 16> className{};
  GetClassNameA(control, className.data(), static_cast<int>(className.size()));
  const auto style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
  return lstrcmpiA(className.data(), "Static") == 0 && (style & SS_TYPEMASK) != SS_ICON;
}

}  // namespace

PacedTexts::PacedTexts(HWND dialog) : m_dialog(dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    if (!HasIdentifier(id) || !IsStaticText(child)) continue;
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(child)) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextA(child, text.data(), static_cast<int>(text.size()))));
    m_texts.push_back({id, child, std::move(text), {}});
  }
}

PacedTexts::Text* PacedTexts::Entry(int id) {
  const auto found = std::ranges::find(m_texts, id, &Text::id);
  return found != m_texts.end() ? &*found : nullptr;
}

const std::string* PacedTexts::Find(int id) const {
  const auto found = std::ranges::find(m_texts, id, &Text::id);
  return found != m_texts.end() ? &found->latest : nullptr;
}

bool PacedTexts::Set(int id, std::string_view text) {
  Text* entry = Entry(id);
  if (entry == nullptr) return false;
  entry->latest.assign(text);
  Follow(*entry, entry->pace.Changed(TextPace::Clock::now));
  return true;
}

bool PacedTexts::OnTimer(UINT_PTR timerId) {
  Text* entry = Entry(static_cast<int>(timerId));
  if (entry == nullptr) return false;
  KillTimer(m_dialog, timerId);
  Follow(*entry, entry->pace.TimerCame(TextPace::Clock::now()));
  return true;
}

// The control's identifier names its timer: the dialog has no other. Without a timer the text is
// painted at once, as if the timer had come.
void PacedTexts::Follow(Text& text, const TextPace::Step& step) {
  if (step.paint) Show(text);
  if (!step.timerAt) return;
  const int wait = TextPace::MillisecondsUntil(*step.timerAt, TextPace::Clock::now());
  if (SetTimer(m_dialog, static_cast<UINT_PTR>(text.id), static_cast<UINT>(wait), nullptr) == 0) {
    Follow(text, text.pace.TimerCame(*step.timerAt));
  }
}

// The control invalidates itself when its text changes; it is painted at once rather than when
// the thread's queue next runs empty, which in a running loop may be after every datagram.
void PacedTexts::Show(const Text& text) {
  SetWindowTextA(text.control, text.latest.c_str());
  UpdateWindow(text.control);
}

}  // namespace qv::ui
