#include "platform/ui/data_exchange.h"

#include "platform/ui/dialog.h"
#include "platform/ui/parse_unsigned.h"
#include "res/dialogs.h"

namespace qv::ui {

void DataExchange::Text(int id, std::string& value) {
  if (m_failed) return;
  if (m_saveAndValidate) {
    value = m_dialog.GetItemText(id);
  } else {
    LoadText(id, value);
  }
}

void DataExchange::UnsignedInt(int id, std::uint32_t& value) {
  if (m_failed) return;
  if (!m_saveAndValidate) {
    LoadText(id, std::to_string(value));
    return;
  }
  if (const std::optional<std::uint32_t> parsed = ParseUnsignedField(m_dialog.GetItemText(id))) {
    value = *parsed;
    return;
  }
  m_dialog.MessageBox(res::FindString(IDP_PARSE_UINT), MB_OK | MB_ICONEXCLAMATION);
  m_dialog.GotoItem(id);
  m_failed = true;
}

void DataExchange::Check(int id, std::int32_t& value) {
  if (m_failed) return;
  if (m_saveAndValidate) {
    value = m_dialog.GetCheck(id);
  } else {
    m_dialog.SetCheck(id, value);
  }
}

// Writing only what changed keeps a refresh after every datagram cheap and free of flicker.
void DataExchange::LoadText(int id, const std::string& text) {
  if (m_dialog.GetItemText(id) != text) m_dialog.SetItemText(id, text);
}

}  // namespace qv::ui
