/*
 * Asks the window manager to announce a window's frame widths, then polls the window's
 * _NET_FRAME_EXTENTS property until it is set or the wait runs out, blocking the calling thread
 * meanwhile.
 */
#include "platform/ui/qt/x11_frame.h"

#include <xcb/xcb.h>

#include <QWindow>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/ui/qt/x11_connection.h"

namespace qv::ui::x11 {
namespace {

// A window manager answers at once; one that has not within this time is not going to.
constexpr auto kAnswerTimeout = std::chrono::milliseconds(500);
constexpr auto kPollInterval = std::chrono::milliseconds(1);

std::optional<QMargins> FrameExtents(xcb_connection_t* connection, xcb_window_t window) {
  const std::vector<std::uint32_t> extents =
      CardinalProperty(connection, window, Atom(connection, "_NET_FRAME_EXTENTS"));
  // An unset property reads as empty and counts as no answer yet. Values 1, 2, 30, 4 become
  // QMargins(1, 30, 2, 4), whose order is left, top, right, bottom.
  if (extents.size() != 4) return std::nullopt;
  // left, right, top, bottom
  return QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                  static_cast<int>(extents[1]), static_cast<int>(extents[3]));
}

}  // namespace

std::optional<QMargins> RequestFrameExtents(QWindow& window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_window_t root = RootOf(connection, id);
  const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  if (root == XCB_WINDOW_NONE || !WindowManagerSupports(connection, root, request)) {
    return std::nullopt;
  }
  SendToWindowManager(connection, root, id, request, {});
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  // The property is read before the clock is checked, so a value that is already there is returned
  // without sleeping.
  do {
    if (std::optional<QMargins> extents = FrameExtents(connection, id)) return extents;
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace qv::ui::x11
