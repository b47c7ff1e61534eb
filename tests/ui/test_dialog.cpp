#include "tests/ui/test_dialog.h"

#include "platform/memory_exception.h"

namespace qv::ui::test {

// A start while the loop runs, and every other command, goes to the dialog's own handler.
bool TestDialog::OnCmdMsg(int id) {
  m_log.push_back(std::to_string(id) + "@" + std::to_string(m_bIdle ? 0 : m_pass));
  if (id == IDC_START_LOOP && m_bIdle) {
    RunPumpLoop();
    return true;
  }
  if (id == IDC_END_LOOP && m_throwOnEndLoop) throw CMemoryException{};
  return CBridgeDialog::OnCmdMsg(id);
}

void TestDialog::OnSysCommand(int id) {
  m_log.push_back("sys:" + std::to_string(id));
  CBridgeDialog::OnSysCommand(id);
}

void TestDialog::RunPumpLoop() {
  m_bIdle = false;
  m_pass = 0;
  SetKeyboardBlocked(true);
  while (!m_bIdle && m_pass < m_maxPasses) {
    ++m_pass;
    PumpOneMessage();
  }
  SetKeyboardBlocked(false);
  m_bIdle = true;
}

}  // namespace qv::ui::test
