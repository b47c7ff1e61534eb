/*
 * Talks to the X server and the window manager over the connection that Qt already holds. The
 * readers send a request and block for its reply, so each call costs a round trip and nothing is
 * cached. Failures come back as null, a none value or an empty list, with the X error dropped.
 * Window manager features are looked up in properties of the root window, and requests to the
 * window manager go out as client messages to that same root.
 */
#include "platform/ui/qt/x11_connection.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qv::ui::x11 {
namespace {

// Replies are malloc'ed by xcb and freed by the caller.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of a reply. A null one, which xcb returns on failure, is fine: the deleter then
// does not run.
template <typename T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// How many 32-bit values a property may hold that we read.
constexpr std::uint32_t kMaxValues = 1024;

std::vector<std::uint32_t> Property32(xcb_connection_t* connection, xcb_window_t window,
                                      xcb_atom_t property, xcb_atom_t type) {
  const auto reply = Own(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, type, 0, kMaxValues), nullptr));
  // A property that is not set comes back as a valid reply with format 0 and no type, so it ends
  // here too.
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 8 bytes make 2 values. A property longer than kMaxValues is cut off
  // there.
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace

// Null before the application exists or when Qt does not run on X11. Qt owns the connection, so
// callers must not close it.
xcb_connection_t* Connection() {
  const auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// The 0 passed to xcb_intern_atom asks the server to create a missing atom, so XCB_ATOM_NONE means
// that the request failed, not that the name is unknown.
xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  const auto reply = Own(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
  const auto reply =
      Own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  return reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
}

std::vector<std::uint32_t> CardinalProperty(xcb_connection_t* connection, xcb_window_t window,
                                            xcb_atom_t property) {
  return Property32(connection, window, property, XCB_ATOM_CARDINAL);
}

std::vector<std::uint32_t> AtomProperty(xcb_connection_t* connection, xcb_window_t window,
                                        xcb_atom_t property) {
  return Property32(connection, window, property, XCB_ATOM_ATOM);
}

std::vector<std::uint32_t> WindowProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property) {
  return Property32(connection, window, property, XCB_ATOM_WINDOW);
}

bool WindowManagerSupports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t hint) {
  const std::vector<std::uint32_t> check =
      WindowProperty(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"));
  // Without this property no conforming window manager is running, and a list of supported hints
  // may be left over from an earlier one.
  if (check.empty()) return false;
  const std::vector<std::uint32_t> supported =
      AtomProperty(connection, root, Atom(connection, "_NET_SUPPORTED"));
  return std::find(supported.begin(), supported.end(), hint) != supported.end();
}

// The event goes to the root, while the window it concerns is named inside the message.
void SendToWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                         xcb_atom_t type, const std::array<std::uint32_t, 5>& data) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  std::copy(data.begin(), data.end(), message.data.data32);
  // xcb_send_event takes the 32-byte event as raw bytes.
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  // xcb buffers requests, and no reply is awaited here that would push this one out.
  xcb_flush(connection);
}

}  // namespace qv::ui::x11
