// The main dialog: the settings, the two status texts, the forwarding loop's handlers and the
// converter plug-in.
#pragma once

#include <cstdint>
#include <string>

#include "engine/converter.h"
#include "platform/ui/command_map.h"
#include "platform/ui/dialog.h"
#include "shell/bridge_defaults.h"
#include "shell/loop_words.h"

class CBridgeDialog : public qv::ui::Dialog, private qv::DialogLoopHost {
 public:
  explicit CBridgeDialog(qv::ui::Dialog* parent = nullptr);
  ~CBridgeDialog() override;

  std::string m_strStatus{qv::bridge_defaults::kStatus};
  std::uint32_t m_nComPort = qv::bridge_defaults::kComPort;
  std::uint32_t m_nListenPort = qv::bridge_defaults::kListenPort;
  std::int32_t m_nBroadcast = qv::bridge_defaults::kBroadcast;
  std::string m_strConverter;
  qv::ui::Icon m_hIcon;
  bool m_bIdle = true;
  double m_dReceivedKB = 0.0;
  qv::dynlib::ModuleHandle m_hConverter = nullptr;
  CreateBlockAFn m_pfnCreateBlockA = nullptr;
  CreateBlockBFn m_pfnCreateBlockB = nullptr;

 protected:
  void DoDataExchange(qv::ui::DataExchange& dx) override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnSysCommand(int id) override;
  bool OnCmdMsg(int id) override;

 private:
  void OnStartLoop();
  void OnEndLoop();
  void OnComSettings();
  void LoadConverter();
  void FreeConverter();
  void OnConverterWarning();

  bool ReadControls() override;
  void Refresh() override;
  void ShowMessage(const std::string& text) override;
  void PumpMessage() override;

  static const qv::ui::CommandEntry<CBridgeDialog> kCommands[];

  // Set by a cancel command that arrived while a loop ran: the dialog closes once it has ended.
  bool m_cancelAfterLoop = false;
  // A converter library that is there but was not loaded, or not used, is told once, in a box
  // over the dialog: the file, the reason and the fix. Empty when there is nothing to tell.
  std::string m_converterWarning;
  // The command, no control's, that shows that box once the dialog is on the screen.
  static constexpr int kShowConverterWarning = 0x8000;
};
