// The parse of an unsigned-integer field when a dialog's controls are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::ui {

// Judges the first 31 characters: blanks and tabs around one decimal number with an optional
// plus sign; values above 4294967295 give 4294967295. Empty when the text is refused: a minus
// sign, no digits (a lone "+0" included), or anything but blanks after the digits.
std::optional<std::uint32_t> ParseUnsignedField(std::string_view text);

}  // namespace qv::ui
