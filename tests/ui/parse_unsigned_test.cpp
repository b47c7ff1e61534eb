/*
 * Runs one parameterized test over a table of texts, each paired with the number the parser must
 * return or with an empty optional where it must refuse. The rows fix which blanks and signs pass,
 * what happens above the 32-bit maximum and how many characters count.
 */
#include "platform/ui/parse_unsigned.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qv::ui {
namespace {

struct ParseCase {
  const char* name;
  std::string text;
  std::optional<std::uint32_t> value;  // empty: refused
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case by name.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseUnsignedField : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseUnsignedField, ReadsOrRefuses) {
  // Qualified because inside the test body the plain name finds the fixture class, which hides the
  // function.
  EXPECT_EQ(qv::ui::ParseUnsignedField(GetParam().text), GetParam().value);
}

// The last argument names each test after its row, so row names must be unique, without spaces or
// dashes. Only 31 characters count: 31 zeros and a 5 give 0, 30 zeros and a 5 give 5.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseUnsignedField,
    ::testing::Values(
        ParseCase{"BetweenBlanks", " 2001 ", 2001}, ParseCase{"PlusSign", "+5", 5},
        ParseCase{"LeadingZeros", "007", 7}, ParseCase{"LoneZero", "0", 0},
        ParseCase{"Tabs", "\t42\t", 42}, ParseCase{"MaxValue", "4294967295", 4294967295U},
        ParseCase{"AboveMaxSaturates", "99999999999", 4294967295U},
        ParseCase{"OnlyFirst31Count", std::string(31, '0') + "5", 0},
        ParseCase{"Digit31Counts", std::string(30, '0') + "5", 5},
        ParseCase{"TextAfter31Ignored", std::string("7") + std::string(30, ' ') + "x", 7},
        ParseCase{"Minus", "-1", std::nullopt}, ParseCase{"MinusAfterBlanks", "  -0", std::nullopt},
        ParseCase{"Empty", "", std::nullopt}, ParseCase{"Blanks", "  ", std::nullopt},
        ParseCase{"PlusZero", "+0", std::nullopt}, ParseCase{"LonePlus", "+", std::nullopt},
        ParseCase{"TrailingLetters", "12ab", std::nullopt},
        ParseCase{"Hexadecimal", "0x10", std::nullopt},
        ParseCase{"TwoNumbers", "1 2", std::nullopt},
        ParseCase{"NewlineIsNoBlank", "5\n", std::nullopt},
        ParseCase{"NoDigits", "abc", std::nullopt}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::ui
