// The program's resources as the framework finds them by number: dialog templates, the string
// table and icon groups. The program hands its table over once, before it makes any dialog.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/ui/dialog_template.h"

namespace qv::ui {

struct StringResource {
  int id;
  std::string_view text;  // UTF-8
};

struct IconResource {
  int id;
  std::span<const std::byte> icoData;  // the bytes of an .ico file
};

struct ResourceTable {
  std::span<const DialogTemplate> dialogs;
  std::span<const StringResource> strings;
  std::span<const IconResource> icons;
};

// The table must outlive every dialog, string and icon taken from it.
void SetResources(const ResourceTable& table);

// Lookups by number; null or empty when there is no such resource, or no table yet.
const DialogTemplate* FindDialogTemplate(int id);
std::string_view FindString(int id);
std::span<const std::byte> FindIcon(int id);

}  // namespace qv::ui
