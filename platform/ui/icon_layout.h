// Where a minimised window draws its icon.
#pragma once

namespace qv::ui {

// Offset that centres an icon in a client area along one axis: (client - icon + 1) / 2 in signed
// arithmetic, truncated toward zero; an icon one or two pixels larger than the area sits at 0.
constexpr int CenteredIconOffset(int clientExtent, int iconExtent) {
  return (clientExtent - iconExtent + 1) / 2;
}

}  // namespace qv::ui
