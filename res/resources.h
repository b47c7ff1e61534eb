// The program's resources as one table, for the dialog framework (qv::ui::SetResources).
#pragma once

#include "platform/ui/resources.h"

namespace qv::res {

// Dialog templates 102 and 100, the string table and icon group 128; lives as long as the program.
const ui::ResourceTable& Resources();

}  // namespace qv::res
