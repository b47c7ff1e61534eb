// Dialog units to pixels, as the window system's dialog manager converts them.
#pragma once

namespace qv::ui {

// Horizontal: the dialog font's average character width; vertical: its height, in pixels.
struct BaseUnits {
  int x;
  int y;
};

struct Rect {
  int x;
  int y;
  int width;
  int height;
};

// The average width the Windows way: the width of "A".."Z" "a".."z" divided by 52, rounded.
BaseUnits BaseUnitsFromFont(int alphabetWidth, int fontHeight);

// x and widths times x/4, y and heights times y/8, each rounded to the nearest pixel.
Rect DialogUnitsToPixels(Rect dialogUnits, BaseUnits base);

}  // namespace qv::ui
