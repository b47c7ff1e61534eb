// The application object (the framework's CWinApp) and the program's entry into the framework.
#pragma once

#include <string>

namespace qv::ui {

class Dialog;

// Exactly one exists, usually a static object of the program.
class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The program's work; for a dialog-based program, running its main dialog. The result says
  // whether to run a message loop afterwards; this framework runs none either way.
  virtual bool InitInstance();
  // Routes a command that no dialog took; false when none takes it. The base takes none.
  virtual bool OnCmdMsg(int id);

  void SetMainWindow(Dialog* dialog) { m_mainWindow = dialog; }
  Dialog* MainWindow() const { return m_mainWindow; }

  // The executable's file name without directory and extension; it captions every message box.
  const std::string& Title() const;
  // The executable's path with its extension replaced by ".HLP" (appended when it has none).
  const std::string& HelpFilePath() const;

  // The framework's help handler, for a command map's ID_HELP entry: asks the help engine for
  // the topic of the dialog in front (HID_BASE_RESOURCE plus its template number).
  void OnHelp();

  static Application* Instance() { return s_instance; }

 private:
  static Application* s_instance;
  Dialog* m_mainWindow = nullptr;
};

// The executable's file name without directory and extension, with or without an Application.
const std::string& ApplicationTitle();

// Hosting of OLE controls in dialogs and the three-dimensional control look: steps of the
// framework's start-up that have no meaning on this platform. Both do nothing and return true.
bool EnableControlContainer();
bool Enable3dControls();

// The framework's entry: sets up the toolkit for the process, runs app.InitInstance() and
// returns the process's exit code, 0.
int Run(int argc, char** argv, Application& app);

}  // namespace qv::ui
