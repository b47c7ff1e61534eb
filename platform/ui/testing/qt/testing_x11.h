// The test seams' way through an X11 display: XTEST input and the window properties that the
// window manager reads (Qt backend, internal).
#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <optional>

#include "platform/ui/testing/qt/testing.h"

namespace qv::ui::x11 {

// A key pressed and released, and a left click, as the X server's own input devices make them.
void FakeKey(testing::Key key);
void FakeClick(QPoint point);

// Watches the events that the toolkit takes from the X server for the release of a key or a mouse
// button, which shows that input reached this program.
class ReleaseWatcher final : public QAbstractNativeEventFilter {
 public:
  explicit ReleaseWatcher(xcb_connection_t* connection);
  ~ReleaseWatcher() override;
  ReleaseWatcher(const ReleaseWatcher&) = delete;
  ReleaseWatcher& operator=(const ReleaseWatcher&) = delete;

  bool Released() const { return m_released; }
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  std::optional<std::uint8_t>
      m_inputExtension;  // XInput 2, through which the toolkit reads the mouse
  bool m_released = false;
};

// The window that the X server sends keys to.
xcb_window_t KeyboardFocusWindow(xcb_connection_t* connection);

struct WindowRole {
  bool normal;
  std::optional<xcb_window_t> transientFor;
};

// The window's type (_NET_WM_WINDOW_TYPE) and owner (WM_TRANSIENT_FOR) as the window manager
// reads them.
WindowRole ReadWindowRole(xcb_connection_t* connection, xcb_window_t window);

}  // namespace qv::ui::x11
