/*
 * Keeps the list of a dialog's system menu entries and passes each appended one on to the window.
 */
#include "platform/ui/system_menu.h"

#include "platform/ui/dialog_window.h"
#include "platform/ui/ids.h"

namespace qv::ui {

// Close goes into the list directly, without a call to the window.
SystemMenu::SystemMenu(DialogWindow& window)
    : m_window(window), m_items{{SC_CLOSE, "&Close", false}} {}

void SystemMenu::AppendSeparator() { Append({0, {}, true}); }

void SystemMenu::AppendItem(int id, std::string_view text) {
  Append({id, std::string(text), false});
}

void SystemMenu::Append(Item item) {
  m_items.push_back(std::move(item));
  m_window.AppendSystemMenuItem(m_items.back());
}

}  // namespace qv::ui
