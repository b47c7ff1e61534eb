// The kinds of control that a dialog template's entries make.
#pragma once

namespace qv::ui {

enum class ControlKind { PushButton, CheckBox, Edit, Text, Icon };

}  // namespace qv::ui
