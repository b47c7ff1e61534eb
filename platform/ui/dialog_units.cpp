/*
 * Scales template coordinates to pixels in integer arithmetic, with the font's base units as the
 * factors.
 */
#include "platform/ui/dialog_units.h"

namespace qv::ui {
namespace {

// number * numerator / denominator, rounded half away from zero (the window system's MulDiv).
int MulDiv(int number, int numerator, int denominator) {
  // Widened so that the product cannot overflow int. 7 * 6 / 4 gives (42 + 2) / 4 = 11, and -7
  // gives -11.
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

BaseUnits BaseUnitsFromFont(int alphabetWidth, int fontHeight) {
  // Halving after adding one rounds up: width 338 gives 13, then 14 / 2 = 7.
  return {(alphabetWidth / 26 + 1) / 2, fontHeight};
}

Rect DialogUnitsToPixels(Rect dialogUnits, BaseUnits base) {
  return {MulDiv(dialogUnits.x, base.x, 4), MulDiv(dialogUnits.y, base.y, 8),
          MulDiv(dialogUnits.width, base.x, 4), MulDiv(dialogUnits.height, base.y, 8)};
}

}  // namespace qv::ui
