// Fuzzes the parse of the port fields against a plain reading of its rules: blanks and tabs
// around one decimal number with an optional plus sign, within the first 31 characters; values
// past 4294967295 give 4294967295; a plus sign before a zero value is refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/ui/parse_unsigned.h"

namespace {

constexpr std::size_t kJudged = 31;
constexpr std::uint64_t kMax = 4294967295u;

std::optional<std::uint32_t> Expected(std::string_view text) {
  text = text.substr(0, kJudged);
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view number = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
  const bool plus = number.front() == '+';
  if (plus) number.remove_prefix(1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : number) value = std::min<std::uint64_t>(value * 10 + (digit - '0'), kMax);
  if (value == 0 && plus) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

void Show(const char* what, std::optional<std::uint32_t> value) {
  if (value) {
    std::fprintf(stderr, "%s %u\n", what, *value);
  } else {
    std::fprintf(stderr, "%s refused\n", what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::uint32_t> parsed = qv::ui::ParseUnsignedField(text);
  const std::optional<std::uint32_t> expected = Expected(text);
  if (parsed != expected) {
    Show("parsed", parsed);
    Show("expected", expected);
    std::abort();
  }
  return 0;
}
