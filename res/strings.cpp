// The string table.
#include <array>

#include "platform/ui/ids.h"
#include "res/dialogs.h"
#include "res/resource_ids.h"

namespace qv::res {
namespace {

// The program words the framework's warnings too: they are entries of its table.
constexpr std::array<ui::StringResource, 3> kStrings = {{
    {IDS_ABOUT_MENU, "&About Quorvellin..."},
    {ui::IDP_PARSE_UINT, "Please enter a whole number of 0 or more."},
    {ui::IDP_PARSE_UINT_RANGE, "Please enter a whole number from %1 to %2."},
}};

}  // namespace

std::span<const ui::StringResource> Strings() { return kStrings; }

}  // namespace qv::res
