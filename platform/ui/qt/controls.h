// The widgets that a dialog template's entries make (Qt backend).
#pragma once

#include <QWidget>
#include <memory>

#include "platform/ui/control_kind.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_units.h"

namespace qv::ui {

struct MadeControl {
  ControlKind kind;
  std::unique_ptr<QWidget> widget;
};

// The control of one template entry, a child of dialog: a push button, check box, edit field,
// icon or static text, placed at the entry's place in pixels (base: the dialog's base units), with
// the focus policy, the enabled state and the visibility that its style gives. A push button
// leaves Enter to the dialog; a static text keeps its size whatever it shows.
MadeControl MakeControl(QWidget& dialog, const ControlTemplate& control, BaseUnits base);

}  // namespace qv::ui
