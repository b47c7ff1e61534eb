/*
 * Implements the dialog whose loop pumps messages from inside a command handler, so further
 * commands arrive while Start Loop is still on the stack. The handlers meet in m_bIdle: Start Loop
 * clears it, and End Loop, run from within a pump, sets it to stop the loop.
 */
#include "tests/ui/test_dialog.h"

#include "platform/memory_exception.h"

namespace qv::ui::test {

const CommandEntry<TestDialog> TestDialog::kCommands[] = {
    {IDC_START_LOOP, &TestDialog::OnStartLoop},
    {IDC_END_LOOP, &TestDialog::OnEndLoop},
};

bool TestDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  if (SystemMenu* menu = GetSystemMenu()) {
    menu->AppendSeparator();
    menu->AppendItem(IDM_ABOUT, LoadString(IDS_ABOUT_MENU));
  }
  SetIcon(LoadIcon(IDI_APP), true);
  SetIcon(LoadIcon(IDI_APP), false);
  return true;
}

void TestDialog::DoDataExchange(DataExchange& dx) {
  dx.Text(IDC_RECEIVED, m_strStatus);
  dx.UnsignedInt(IDC_COM_PORT, m_nComPort);
  dx.UnsignedInt(IDC_LISTEN_PORT, m_nListenPort);
  dx.Check(IDC_BROADCAST, m_nBroadcast);
  dx.Text(IDC_CONVERTER, m_strConverter);
}

bool TestDialog::OnCmdMsg(int id) {
  // m_pass keeps its last count after the loop ends, so idle commands are logged with 0 instead.
  m_log.push_back(std::to_string(id) + "@" + std::to_string(m_bIdle ? 0 : m_pass));
  return RouteCommand(*this, kCommands, id) || Dialog::OnCmdMsg(id);
}

void TestDialog::OnSysCommand(int id) {
  m_log.push_back("sys:" + std::to_string(id));
  Dialog::OnSysCommand(id);
}

void TestDialog::OnStartLoop() {
  // Reached when a pump of the running loop dispatches Start Loop again.
  if (!m_bIdle) {
    MessageBox("Loop already in progress !");
    return;
  }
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

void TestDialog::OnEndLoop() {
  // Thrown before m_bIdle changes, so End Loop has not stopped the loop in this case.
  if (m_throwOnEndLoop) throw CMemoryException{};
  m_bIdle = true;
}

}  // namespace qv::ui::test
