// The window manager's frame around a window, when the display is an X11 one (Qt backend).
#pragma once

#include <QMargins>
#include <optional>

class QWindow;

namespace qv::ui::x11 {

// The frame the window manager will put around the window, asked for before the window is
// mapped (_NET_REQUEST_FRAME_EXTENTS) and awaited for a moment. Nothing when the display is not
// X11, or no window manager there answers that request.
std::optional<QMargins> RequestFrameExtents(QWindow& window);

}  // namespace qv::ui::x11
