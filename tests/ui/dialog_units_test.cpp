/*
 * Tables of worked values pin the rounding of three pure calculations: base units from a font,
 * pixels from dialog units, and the offset that centres an icon. No dialog is opened.
 */
#include "platform/ui/dialog_units.h"

#include <gtest/gtest.h>

#include "platform/ui/icon_layout.h"

namespace qv::ui {
namespace {

struct BaseCase {
  int alphabetWidth;
  int fontHeight;
  BaseUnits expected;
};

TEST(BaseUnitsFromFont, AverageOfTheAlphabetRounded) {
  // The quotients are the width over 52 letters: 285 / 52 is 5.48 and gives 5, 286 / 52 is exactly
  // 5.5 and gives 6. The height passes through unchanged.
  const BaseCase cases[] = {
      {333, 12, {6, 12}},  // 6.40
      {311, 13, {6, 13}},  // 5.98
      {285, 11, {5, 11}},  // 5.48
      {286, 11, {6, 11}},  // 5.50 rounds up
      {364, 14, {7, 14}},  // 7.00
  };
  for (const BaseCase& c : cases) {
    const BaseUnits base = BaseUnitsFromFont(c.alphabetWidth, c.fontHeight);
    EXPECT_EQ(base.x, c.expected.x) << c.alphabetWidth;
    EXPECT_EQ(base.y, c.expected.y) << c.alphabetWidth;
  }
}

struct ConversionCase {
  const char* name;
  Rect dialogUnits;
  BaseUnits base;
  Rect pixels;
};

TEST(DialogUnitsToPixels, QuarterAndEighthOfTheBaseUnitsRounded) {
  // Horizontal values are multiplied by base.x / 4, vertical ones by base.y / 8, and each is
  // rounded by itself: 7 * 6 / 4 = 10.5 gives 11.
  const ConversionCase cases[] = {
      {"quit", {7, 140, 133, 10}, {6, 12}, {11, 210, 200, 15}},  // 10.5 and 199.5 round up
      {"dialog", {0, 0, 147, 158}, {6, 12}, {0, 0, 221, 237}},
      {"MS Sans Serif", {0, 0, 147, 158}, {6, 13}, {0, 0, 221, 257}},  // 256.75
      {"edit", {106, 43, 34, 12}, {7, 15}, {186, 81, 60, 23}},         // 185.5, 80.6, 59.5, 22.5
  };
  for (const ConversionCase& c : cases) {
    const Rect pixels = DialogUnitsToPixels(c.dialogUnits, c.base);
    EXPECT_EQ(pixels.x, c.pixels.x) << c.name;
    EXPECT_EQ(pixels.y, c.pixels.y) << c.name;
    EXPECT_EQ(pixels.width, c.pixels.width) << c.name;
    EXPECT_EQ(pixels.height, c.pixels.height) << c.name;
  }
}

// One is added before halving: 237 - 32 + 1 = 206 gives 103, where 205 / 2 would give 102.
TEST(CenteredIconOffset, TruncatesTowardZero) {
  EXPECT_EQ(CenteredIconOffset(36, 32), 2);
  EXPECT_EQ(CenteredIconOffset(30, 32), 0);   // (-1) / 2
  EXPECT_EQ(CenteredIconOffset(28, 32), -1);  // (-3) / 2
  EXPECT_EQ(CenteredIconOffset(32, 32), 0);
  EXPECT_EQ(CenteredIconOffset(237, 32), 103);
}

}  // namespace
}  // namespace qv::ui
