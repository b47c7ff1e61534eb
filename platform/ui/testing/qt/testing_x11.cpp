/*
 * Sends key strokes and clicks into the X server through XTEST, tells when their release has come
 * back to the program, and reads focus and window properties over xcb. Faking only queues the
 * input with the server, so a ReleaseWatcher has to be installed beforehand and the toolkit's
 * events handled afterwards for the release to be noticed. Faking uses the toolkit's Xlib display,
 * while the watcher and the readers take the caller's xcb connection.
 */
#include "platform/ui/testing/qt/testing_x11.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>

#include "platform/ui/qt/x11_connection.h"

// Last: Xlib's macros (KeyPress, FocusIn, None) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qv::ui::x11 {
namespace {

// XInput 2 event types within the generic events of the extension.
constexpr std::uint16_t kXiButtonRelease = 5;
constexpr std::uint16_t kXiKeyRelease = 3;

// Null when the toolkit runs on another platform, such as offscreen; both faking functions then do
// nothing. The toolkit owns the display, so it must not be closed here.
Display* XDisplay() {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->display() : nullptr;
}

KeySym KeySymOf(testing::Key key) {
  switch (key) {
    case testing::Key::Enter: return XK_Return;
    case testing::Key::Escape: return XK_Escape;
    case testing::Key::Tab: return XK_Tab;
    case testing::Key::Space: return XK_space;
    case testing::Key::F1: return XK_F1;
    case testing::Key::F10: return XK_F10;
    case testing::Key::Menu: return XK_Menu;
  }
  return NoSymbol;
}

}  // namespace

void FakeKey(testing::Key key) {
  Display* display = XDisplay();
  if (display == nullptr) return;
  // XTEST takes physical key codes, so the symbol is looked up in the server's current keyboard
  // mapping.
  const KeyCode code = XKeysymToKeycode(display, KeySymOf(key));
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  // Xlib buffers requests; without the flush the events could stay in this process while the
  // caller waits for them.
  XFlush(display);
}

void FakeClick(QPoint point) {
  Display* display = XDisplay();
  if (display == nullptr) return;
  constexpr unsigned kLeftButton = 1;
  // The button events carry no position, so the pointer must move first. Screen -1 means the one
  // the pointer is on.
  XTestFakeMotionEvent(display, -1, point.x(), point.y(), CurrentTime);
  XTestFakeButtonEvent(display, kLeftButton, True, CurrentTime);
  XTestFakeButtonEvent(display, kLeftButton, False, CurrentTime);
  XFlush(display);
}

ReleaseWatcher::ReleaseWatcher(xcb_connection_t* connection) {
  const std::string_view name = "XInputExtension";
  const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
      xcb_query_extension_reply(
          connection,
          xcb_query_extension(connection, static_cast<std::uint16_t>(name.size()), name.data()),
          nullptr),
      &std::free);
  // Extension opcodes are assigned by the server at run time, hence the query. Without the
  // extension the member stays empty and equals no event's opcode, leaving only core releases to
  // count.
  if (reply && reply->present != 0) m_inputExtension = reply->major_opcode;
  QCoreApplication::instance()->installNativeEventFilter(this);
}

// The application object must outlive the watcher.
ReleaseWatcher::~ReleaseWatcher() { QCoreApplication::instance()->removeNativeEventFilter(this); }

bool ReleaseWatcher::nativeEventFilter(const QByteArray&, void* message, qintptr*) {
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client: 0x83 becomes 3, XCB_KEY_RELEASE.
  switch (event->response_type & ~0x80) {
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_RELEASE: m_released = true; break;
    case XCB_GE_GENERIC: {
      const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
      // Event type numbers are unique only within one extension, so the opcode is compared too.
      if (m_inputExtension == generic->extension &&
          (generic->event_type == kXiButtonRelease || generic->event_type == kXiKeyRelease)) {
        m_released = true;
      }
      break;
    }
    default: break;
  }
  // False passes the event on, so the toolkit still handles the input being watched.
  return false;
}

xcb_window_t KeyboardFocusWindow(xcb_connection_t* connection) {
  const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
      xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
  // A failed request reads as no focus.
  return reply ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
}

WindowRole ReadWindowRole(xcb_connection_t* connection, xcb_window_t window) {
  const std::vector<std::uint32_t> types =
      AtomProperty(connection, window, Atom(connection, "_NET_WM_WINDOW_TYPE"));
  const std::vector<std::uint32_t> owner =
      WindowProperty(connection, window, XCB_ATOM_WM_TRANSIENT_FOR);
  // Only the first type listed counts. A typed window can be both normal and transient; an untyped
  // one with an owner is just transient.
  WindowRole role{false, std::nullopt};
  if (!owner.empty()) role.transientFor = owner.front();
  // Without a type, a window that belongs to none is a normal one.
  role.normal = types.empty() ? owner.empty()
                              : types.front() == Atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL");
  return role;
}

}  // namespace qv::ui::x11
