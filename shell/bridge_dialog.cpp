#include "shell/bridge_dialog.h"

#include <utility>

#include "res/resource_ids.h"
#include "shell/about_dialog.h"

const qv::ui::CommandEntry<CBridgeDialog> CBridgeDialog::kCommands[] = {
    {IDC_START_LOOP, &CBridgeDialog::OnStartLoop},
    {IDC_COM_SETTINGS, &CBridgeDialog::OnComSettings},
    {IDC_END_LOOP, &CBridgeDialog::OnEndLoop},
    {kShowConverterWarning, &CBridgeDialog::OnConverterWarning},
};

CBridgeDialog::CBridgeDialog(qv::ui::Dialog* parent)
    : Dialog(IDD_BRIDGE_DIALOG, parent),
      DialogLoopHost({m_strStatus, m_nComPort, m_nListenPort, m_nBroadcast, m_bIdle, m_dReceivedKB,
                      m_pfnCreateBlockA, m_pfnCreateBlockB}),
      m_hIcon(qv::ui::LoadIcon(IDI_APP)) {
  LoadConverter();
}

CBridgeDialog::~CBridgeDialog() { FreeConverter(); }

void CBridgeDialog::DoDataExchange(qv::ui::DataExchange& dx) {
  dx.Text(IDC_RECEIVED, m_strStatus);
  dx.UnsignedInt(IDC_COM_PORT, m_nComPort);
  // A UDP port is 1 to 65535; anything else would listen on some other port.
  dx.UnsignedInt(IDC_LISTEN_PORT, m_nListenPort, 1, 65535);
  dx.Check(IDC_BROADCAST, m_nBroadcast);
  dx.Text(IDC_CONVERTER, m_strConverter);
}

bool CBridgeDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  if (qv::ui::SystemMenu* menu = GetSystemMenu()) {
    if (const std::string about = qv::ui::LoadString(IDS_ABOUT_MENU); !about.empty()) {
      menu->AppendSeparator();
      menu->AppendItem(IDM_ABOUT, about);
    }
  }
  SetIcon(m_hIcon, true);
  SetIcon(m_hIcon, false);
  if (!m_converterWarning.empty()) PostCommand(kShowConverterWarning);
  return true;
}

bool CBridgeDialog::OnCmdMsg(int id) {
  return qv::ui::RouteCommand(*this, std::span(kCommands), id) || Dialog::OnCmdMsg(id);
}

void CBridgeDialog::OnSysCommand(int id) {
  if ((id & 0xFFF0) == IDM_ABOUT) {
    CAboutDialog about;
    about.DoModal();
  } else {
    Dialog::OnSysCommand(id);
  }
}

void CBridgeDialog::OnStartLoop() {
  // Only the run that starts a loop takes the keyboard away; a nested run is refused at once.
  if (!m_bIdle) {
    RunLoop();
    return;
  }
  // Every way out gives the keyboard back (an exception included) and then honours a close that
  // arrived while the loop ran.
  struct LoopRun {
    CBridgeDialog& dialog;
    explicit LoopRun(CBridgeDialog& d) : dialog(d) { dialog.SetKeyboardBlocked(true); }
    ~LoopRun() {
      dialog.SetKeyboardBlocked(false);
      if (std::exchange(dialog.m_cancelAfterLoop, false)) dialog.Dialog::OnCancel();
    }
    LoopRun(const LoopRun&) = delete;
    LoopRun& operator=(const LoopRun&) = delete;
  } run(*this);
  RunLoop();
}

void CBridgeDialog::OnEndLoop() { m_bIdle = true; }

// The line settings are the system's; the button stays disabled.
void CBridgeDialog::OnComSettings() {}

void CBridgeDialog::OnOK() {
  if (m_bIdle) {
    Dialog::OnOK();
  } else {
    MessageBox("End loop first.");
  }
}

// Closing while a loop runs ends the loop first, so the device and the socket are released in
// order before the dialog goes.
void CBridgeDialog::OnCancel() {
  if (m_bIdle) {
    Dialog::OnCancel();
  } else {
    m_bIdle = true;
    m_cancelAfterLoop = true;
  }
}

void CBridgeDialog::LoadConverter() {
  qv::ConverterLibrary library = qv::LoadConverterLibrary();
  m_hConverter = library.module;
  m_pfnCreateBlockA = library.createBlockA;
  m_pfnCreateBlockB = library.createBlockB;
  m_strConverter = qv::ConverterStateText(library.state);
  if (library.refusal) m_converterWarning = qv::ConverterRefusalText(*library.refusal);
}

void CBridgeDialog::OnConverterWarning() {
  MessageBox(std::exchange(m_converterWarning, {}), qv::ui::MB_OK | qv::ui::MB_ICONEXCLAMATION);
}

void CBridgeDialog::FreeConverter() { qv::FreeConverterLibrary(m_hConverter); }

bool CBridgeDialog::ReadControls() { return UpdateData(true); }
void CBridgeDialog::Refresh() { UpdateData(false); }
void CBridgeDialog::PumpMessage() { PumpOneMessage(); }
void CBridgeDialog::ShowMessage(const std::string& text) { MessageBox(text); }
