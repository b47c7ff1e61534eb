#include "platform/ui/data_exchange.h"

#include "platform/ui/dialog.h"
#include "platform/ui/parse_unsigned.h"

namespace qv::ui {

void DataExchange::Text(int id, std::string& value) {
  if (m_failed) return;
  if (m_saveAndValidate) {
    value = m_dialog.GetItemText(id);
  } else {
    LoadText(id, value);
  }
}

void DataExchange::UnsignedInt(int id, std::uint32_t& value, std::uint32_t min, std::uint32_t max) {
  if (m_failed) return;
  if (!m_saveAndValidate) {
    LoadText(id, std::to_string(value));
    return;
  }
  const std::optional<std::uint32_t> parsed = ParseUnsignedField(m_dialog.GetItemText(id));
  if (!parsed) return Refuse(id, LoadString(IDP_PARSE_UINT));
  if (*parsed < min || *parsed > max) {
    std::string warning = LoadString(IDP_PARSE_UINT_RANGE);
    warning.replace(warning.find("%1"), 2, std::to_string(min));
    warning.replace(warning.find("%2"), 2, std::to_string(max));
    return Refuse(id, warning);
  }
  value = *parsed;
}

void DataExchange::Check(int id, std::int32_t& value) {
  if (m_failed) return;
  if (m_saveAndValidate) {
    value = m_dialog.GetCheck(id);
  } else {
    m_dialog.SetCheck(id, value);
  }
}

void DataExchange::Refuse(int id, const std::string& warning) {
  m_dialog.MessageBox(warning, MB_OK | MB_ICONEXCLAMATION);
  // Runs after the box has closed, so the focus ends on the refused control.
  m_dialog.GotoItem(id);
  m_failed = true;
}

// Writing only what changed keeps a refresh after every datagram cheap and free of flicker.
void DataExchange::LoadText(int id, const std::string& text) {
  if (!m_dialog.ItemTextIs(id, text)) m_dialog.SetItemText(id, text);
}

}  // namespace qv::ui
