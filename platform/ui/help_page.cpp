#include "platform/ui/help_page.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qv::ui {
namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& path) {
  std::error_code error;
  // With the error code, a failed lookup reads as "no file" instead of throwing.
  return fs::is_regular_file(path, error);
}

// Bytes that a file address carries as they are; every other one is written as %XX.
bool PlainInUrl(unsigned char c) {
  return std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' ||
         c == ':';
}

// A file's address: "file:///…", every byte but the plain ones written as %XX.
std::string FileUrl(std::string_view file) {
  std::string path = fs::path(file).generic_string();
  // A drive letter's path ("C:/...") becomes "/C:/...", as file addresses write it.
  if (!path.starts_with('/')) path.insert(0, 1, '/');
  std::string url = "file://";
  for (const unsigned char c : path) {
    if (PlainInUrl(c)) {
      url += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

// The section of a help context in the page: "context-0x20066".
std::string ContextAnchor(std::uint32_t context) {
  char anchor[32];
  std::snprintf(anchor, sizeof anchor, "context-0x%x", static_cast<unsigned>(context));
  return anchor;
}

}  // namespace

std::string HelpPageBeside(std::string_view helpFile) {
  return fs::path(helpFile).replace_extension(".html").string();
}

std::string HelpPagePath(std::string_view helpFile) {
  const fs::path beside = HelpPageBeside(helpFile);
  if (IsFile(beside)) return beside.string();
  std::string folder = beside.stem().string();
  std::transform(folder.begin(), folder.end(), folder.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const fs::path installed =
      beside.parent_path().parent_path() / "share" / "doc" / folder / beside.filename();
  if (IsFile(installed)) return installed.lexically_normal().string();
  return {};
}

std::string HelpPageUrl(std::string_view page, std::uint32_t context) {
  return FileUrl(page) + "#" + ContextAnchor(context);
}

std::string HelpContextPagePath(std::string_view page, std::uint32_t context) {
  const fs::path path(page);
  return (path.parent_path() / (path.stem().string() + "-" + ContextAnchor(context) + ".html"))
      .string();
}

std::string HelpContextUrl(std::string_view page, std::uint32_t context) {
  const std::string small = HelpContextPagePath(page, context);
  return IsFile(small) ? FileUrl(small) : HelpPageUrl(page, context);
}

}  // namespace qv::ui
