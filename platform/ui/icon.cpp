/*
 * Pairs an icon's number with its bytes from the resources.
 */
#include "platform/ui/icon.h"

#include "platform/ui/resources.h"

namespace qv::ui {

Icon LoadIcon(int resourceId) { return Icon(resourceId, FindIcon(resourceId)); }

}  // namespace qv::ui
