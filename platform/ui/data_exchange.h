// Dialog data exchange: moves values between a dialog's controls and the fields bound to them.
#pragma once

#include <cstdint>
#include <string>

namespace qv::ui {

class Dialog;

// Handed to Dialog::DoDataExchange, which names its bindings in order. Saving reads each control
// into its field and stops at the first refused one; loading writes each field into its control.
class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool saveAndValidate)
      : m_dialog(dialog), m_saveAndValidate(saveAndValidate) {}

  bool SaveAndValidate() const { return m_saveAndValidate; }
  bool Failed() const { return m_failed; }

  // The control's whole text (UTF-8). Loading writes it only when the control shows another text.
  void Text(int id, std::string& value);
  // The text parsed by ParseUnsignedField; a refused text shows the warning box, then focuses the
  // control with its text selected, and fails the exchange, leaving the field as it was. With a
  // range, a number outside min..max is refused the same way, with a warning that names the range.
  // Loading writes the value as "%u".
  void UnsignedInt(int id, std::uint32_t& value, std::uint32_t min = 0,
                   std::uint32_t max = UINT32_MAX);
  // The check state, 0 clear or 1 ticked. Loading always sets it.
  void Check(int id, std::int32_t& value);

 private:
  void LoadText(int id, const std::string& text);
  void Refuse(int id, const std::string& warning);

  Dialog& m_dialog;
  bool m_saveAndValidate;
  bool m_failed = false;
};

}  // namespace qv::ui
