// The framework's texts are UTF-8; the window system's wide-character calls take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace qv::ui {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace qv::ui
