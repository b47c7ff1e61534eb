#include "platform/ui/icon.h"

#include "res/app_icon.h"
#include "res/resource_ids.h"

namespace qv::ui {

Icon LoadIcon(int resourceId) { return resourceId == IDI_APP ? Icon(res::AppIconData()) : Icon(); }

}  // namespace qv::ui
