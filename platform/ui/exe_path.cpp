#include "platform/ui/exe_path.h"

namespace qv::ui {
namespace {

// Position of the extension's dot in the file name, or npos; a leading dot is part of the name.
std::size_t ExtensionDot(std::string_view path, std::size_t nameBegin) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos || dot <= nameBegin ? std::string_view::npos : dot;
}

std::size_t NameBegin(std::string_view path) {
  const std::size_t slash = path.find_last_of(kPathSeparators);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string TitleFromPath(std::string_view path) {
  const std::size_t begin = NameBegin(path);
  const std::size_t dot = ExtensionDot(path, begin);
  return std::string(path.substr(begin, dot == std::string_view::npos ? dot : dot - begin));
}

std::string HelpFilePathFromPath(std::string_view path) {
  return std::string(path.substr(0, ExtensionDot(path, NameBegin(path)))) + ".HLP";
}

}  // namespace qv::ui
