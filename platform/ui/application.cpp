/*
 * Keeps the pointer to the current application object and runs the program inside the toolkit's
 * lifetime. Run creates the toolkit first, then calls InitInstance, where the program does its
 * work. The title and help path are derived from the executable's path on first use and kept, and
 * OnHelp combines that path with the front dialog's template number.
 */
#include "platform/ui/application.h"

#include <cstdint>

#include "platform/ui/dialog.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/exe_path.h"
#include "platform/ui/help.h"
#include "platform/ui/ids.h"
#include "platform/ui/toolkit.h"

namespace qv::ui {

Application* Application::s_instance = nullptr;

Application::Application() {
  // The first object built keeps the place; a later one neither replaces it nor clears it when
  // destroyed.
  if (s_instance == nullptr) s_instance = this;
}

Application::~Application() {
  if (s_instance == this) s_instance = nullptr;
}

bool Application::InitInstance() { return true; }

bool Application::OnCmdMsg(int) { return false; }

const std::string& Application::Title() const { return ApplicationTitle(); }

const std::string& Application::HelpFilePath() const {
  static const std::string helpFilePath = HelpFilePathFromPath(ExecutablePath());
  return helpFilePath;
}

void Application::OnHelp() {
  const Dialog* front = Dispatcher::FrontDialog();
  if (front == nullptr) return;
  WinHelp(HelpFilePath(), HELP_CONTEXT,
          HID_BASE_RESOURCE + static_cast<std::uint32_t>(front->TemplateId()));
}

const std::string& ApplicationTitle() {
  static const std::string title = TitleFromPath(ExecutablePath());
  return title;
}

// OLE controls and the 3-D look are Windows features; dialogs here are plain and look native.
bool EnableControlContainer() { return true; }

bool Enable3dControls() { return true; }

int Run(int argc, char** argv, Application& app) {
  const Toolkit toolkit(argc, argv);
  // The result is dropped, so the exit code is 0 even when this returns false.
  app.InitInstance();
  return 0;
}

}  // namespace qv::ui
