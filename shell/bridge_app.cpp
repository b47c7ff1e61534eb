#include "shell/bridge_app.h"

#include "platform/ui/ids.h"
#include "platform/ui/resources.h"
#include "res/resources.h"
#include "shell/bridge_dialog.h"

const qv::ui::CommandEntry<CBridgeApp> CBridgeApp::kCommands[] = {
    {qv::ui::ID_HELP, &CBridgeApp::OnHelp},
};

// The program's resources are the framework's from the start, before any dialog is made.
CBridgeApp::CBridgeApp() { qv::ui::SetResources(qv::res::Resources()); }

bool CBridgeApp::InitInstance() {
  qv::ui::EnableControlContainer();
  qv::ui::Enable3dControls();
  CBridgeDialog dialog;
  SetMainWindow(&dialog);
  dialog.DoModal();
  SetMainWindow(nullptr);
  // No message loop follows: the program ends when the dialog has gone.
  return false;
}

bool CBridgeApp::OnCmdMsg(int id) {
  return qv::ui::RouteCommand(*this, std::span(kCommands), id) || Application::OnCmdMsg(id);
}
