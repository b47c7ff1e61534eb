// A dialog on template 102 with the main dialog's bindings, a loop that pumps like the forwarding
// loop, and a log of every handler it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/command_map.h"
#include "platform/ui/dialog.h"
#include "res/resource_ids.h"

namespace qv::ui::test {

class TestDialog : public Dialog {
 public:
  TestDialog() : Dialog(IDD_BRIDGE_DIALOG) {}

  std::string m_strStatus = "Press 'Start Loop'";
  std::uint32_t m_nComPort = 2;
  std::uint32_t m_nListenPort = 2000;
  std::int32_t m_nBroadcast = 0;
  std::string m_strConverter = "Not found.";

  bool m_bIdle = true;
  int m_pass = 0;                 // pump passes of the running loop
  int m_maxPasses = 10000;        // the loop's watchdog
  bool m_throwOnEndLoop = false;  // "End Loop" runs out of memory
  // Commands and system commands as dispatched: "1005@3" is End Loop on the loop's third pass
  // (@0: no loop running), "sys:16" a system command.
  std::vector<std::string> m_log;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(DataExchange& dx) override;
  bool OnCmdMsg(int id) override;
  void OnSysCommand(int id) override;

 private:
  static const CommandEntry<TestDialog> kCommands[];

  void OnStartLoop();
  void OnEndLoop();
};

}  // namespace qv::ui::test
