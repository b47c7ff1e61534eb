/*
 * Joins the dialog templates, the strings and the icon into one table, built on the first call.
 */
#include "res/resources.h"

#include <array>

#include "res/app_icon.h"
#include "res/dialogs.h"
#include "res/resource_ids.h"

namespace qv::res {

const ui::ResourceTable& Resources() {
  static const std::array icons = {ui::IconResource{IDI_APP, AppIconData()}};
  static const ui::ResourceTable table{DialogTemplates(), Strings(), icons};
  return table;
}

}  // namespace qv::res
