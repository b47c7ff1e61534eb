// The dialog templates and the string table: the program's resources as data, in the framework's
// types.
#pragma once

#include <span>

#include "platform/ui/dialog_template.h"
#include "platform/ui/resources.h"

namespace qv::res {

// Templates 102 (the main dialog) and 100 (the About box).
std::span<const ui::DialogTemplate> DialogTemplates();

std::span<const ui::StringResource> Strings();

}  // namespace qv::res
