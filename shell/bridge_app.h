// The application object: runs the main dialog and lets the program end.
#pragma once

#include "platform/ui/application.h"
#include "platform/ui/command_map.h"

class CBridgeApp : public qv::ui::Application {
 public:
  CBridgeApp();

  bool InitInstance() override;
  bool OnCmdMsg(int id) override;

 private:
  static const qv::ui::CommandEntry<CBridgeApp> kCommands[];
};
