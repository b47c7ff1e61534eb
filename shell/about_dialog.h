// The About box.
#pragma once

#include "platform/ui/dialog.h"

class CAboutDialog : public qv::ui::Dialog {
 public:
  CAboutDialog();
};
