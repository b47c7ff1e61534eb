// What a DialogWindow holds in the Qt backend.
#pragma once

#include <memory>

#include "platform/ui/dialog_window.h"
#include "platform/ui/qt/qt_dialog.h"

namespace qv::ui {

struct DialogWindow::Impl {
  // A child of the owner's widget, which lives longer: an owner's modal run encloses this one.
  std::unique_ptr<QtDialog> dialog;
};

}  // namespace qv::ui
