/*
 * Reads a 32-bit unsigned number in one left-to-right scan over a single index: leading blanks, an
 * optional plus, digits, trailing blanks. The scan itself refuses nothing but a minus; the checks
 * after it decide whether what was read counts.
 */
#include "platform/ui/parse_unsigned.h"

#include <algorithm>
#include <limits>

namespace qv::ui {
namespace {

constexpr std::size_t kJudgedLength = 31;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

}  // namespace

std::optional<std::uint32_t> ParseUnsignedField(std::string_view text) {
  text = text.substr(0, kJudgedLength);
  const std::size_t first = SkipBlanks(text, 0);
  if (first < text.size() && text[first] == '-') return std::nullopt;

  // The C library's unsigned conversion: optional '+', digits; no digits means no conversion.
  std::size_t at = first;
  if (at < text.size() && text[at] == '+') ++at;
  const std::size_t digitsBegin = at;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t value = 0;
  while (at < text.size() && IsDigit(text[at])) {
    // Clamped at every digit, so the 64-bit product cannot overflow however long the digits run:
    // 4294967296 * 10 + 9 still fits and is clamped again.
    value = std::min(value * 10 + static_cast<std::uint64_t>(text[at] - '0'), kMax + 1);
    ++at;
  }
  const std::size_t end = at == digitsBegin ? first : at;
  const auto result = static_cast<std::uint32_t>(std::min(value, kMax));

  // A zero counts only when the first non-blank character is itself 0, so "0" passes while "abc"
  // and blank text, which also leave value at 0, do not.
  if (result == 0 && (first == text.size() || text[first] != '0')) return std::nullopt;
  if (SkipBlanks(text, end) != text.size()) return std::nullopt;
  return result;
}

}  // namespace qv::ui
