#include "platform/ui/system_menu.h"

#include "platform/ui/ids.h"

namespace qv::ui {

SystemMenu::SystemMenu() : m_items{{SC_CLOSE, "&Close", false}} {}

void SystemMenu::AppendSeparator() { m_items.push_back({0, {}, true}); }

void SystemMenu::AppendItem(int id, std::string_view text) {
  m_items.push_back({id, std::string(text), false});
}

}  // namespace qv::ui
