// The program's main dialog with its forwarding loop replaced by one that only pumps, as the
// forwarding loop does, and a log of every command and system command it is given: the
// framework's routing, pump and keyboard block on the real dialog, without a COM port or a socket.
#pragma once

#include <string>
#include <vector>

#include "res/resource_ids.h"
#include "shell/bridge_dialog.h"

namespace qv::ui::test {

class TestDialog : public CBridgeDialog {
 public:
  int m_pass = 0;                 // pump passes of the running loop
  int m_maxPasses = 10000;        // the loop's watchdog
  bool m_throwOnEndLoop = false;  // "End Loop" runs out of memory
  // Commands and system commands as dispatched: "1005@3" is End Loop on the loop's third pass
  // (@0: no loop running), "sys:16" a system command.
  std::vector<std::string> m_log;

 protected:
  bool OnCmdMsg(int id) override;
  void OnSysCommand(int id) override;

 private:
  void RunPumpLoop();
};

}  // namespace qv::ui::test
