// The toolkit's connection to an X11 display, and the few requests the backend makes on it
// itself (Qt backend, internal).
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::ui::x11 {

// Null when the toolkit does not run on an X11 display.
xcb_connection_t* Connection();

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name);
// The root window of the window's screen; XCB_WINDOW_NONE when the window is gone.
xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window);

// A property's 32-bit values (CARDINAL, ATOM or WINDOW); empty when it is not set.
std::vector<std::uint32_t> CardinalProperty(xcb_connection_t* connection, xcb_window_t window,
                                            xcb_atom_t property);
std::vector<std::uint32_t> AtomProperty(xcb_connection_t* connection, xcb_window_t window,
                                        xcb_atom_t property);
std::vector<std::uint32_t> WindowProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property);

// Whether a window manager runs that lists the hint among those it supports (_NET_SUPPORTED).
bool WindowManagerSupports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t hint);

// A client message about window to the window manager, as the window manager hints ask.
void SendToWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                         xcb_atom_t type, const std::array<std::uint32_t, 5>& data);

}  // namespace qv::ui::x11
