// What a DialogWindow is in the Qt backend: its dialog widget.
#pragma once

#include "platform/ui/dialog_window.h"
#include "platform/ui/qt/qt_dialog.h"

namespace qv::ui {

// A child of the owner's widget, which lives longer: an owner's modal run encloses this one.
struct DialogWindow::Impl final : QtDialog {
  using QtDialog::QtDialog;
};

}  // namespace qv::ui
