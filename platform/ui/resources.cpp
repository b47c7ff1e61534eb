/*
 * Keeps a pointer to the program's resource table and answers lookups by number with a linear
 * search through the matching list.
 */
#include "platform/ui/resources.h"

#include <algorithm>

namespace qv::ui {
namespace {

const ResourceTable* g_resources = nullptr;

// The entry of that number in one of the table's lists, or null.
template <typename Entry>
const Entry* Find(std::span<const Entry> ResourceTable::*list, int id) {
  if (g_resources == nullptr) return nullptr;
  const std::span<const Entry> entries = g_resources->*list;
  // If a number occurs twice in a list, the first entry wins.
  const auto found = std::ranges::find(entries, id, &Entry::id);
  return found != entries.end() ? &*found : nullptr;
}

}  // namespace

// Only the address is kept, so a temporary must not be passed; a second call replaces the table.
void SetResources(const ResourceTable& table) { g_resources = &table; }

const DialogTemplate* FindDialogTemplate(int id) { return Find(&ResourceTable::dialogs, id); }

std::string_view FindString(int id) {
  const StringResource* entry = Find(&ResourceTable::strings, id);
  return entry != nullptr ? entry->text : std::string_view();
}

std::span<const std::byte> FindIcon(int id) {
  const IconResource* entry = Find(&ResourceTable::icons, id);
  return entry != nullptr ? entry->icoData : std::span<const std::byte>();
}

}  // namespace qv::ui
