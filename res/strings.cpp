// The string table.
#include <array>
#include <utility>

#include "res/dialogs.h"

namespace qv::res {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 3> kStrings = {{
    {IDS_ABOUT_MENU, "&About Quorvellin..."},
    {IDP_PARSE_UINT, "Please enter a whole number of 0 or more."},
    {IDP_PARSE_UINT_RANGE, "Please enter a whole number from %1 to %2."},
}};

}  // namespace

std::string_view FindString(int id) {
  for (const auto& [stringId, text] : kStrings) {
    if (stringId == id) return text;
  }
  return {};
}

}  // namespace qv::res
