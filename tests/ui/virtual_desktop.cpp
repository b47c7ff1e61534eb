#include "tests/ui/virtual_desktop.h"

#include <signal.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace qv::test {
namespace {

using Clock = std::chrono::steady_clock;

// Each start takes a fraction of a second; these bounds only stop a test that would hang.
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(10);
// Debian's own configuration of openbox, so that a user's ~/.config/openbox changes nothing.
constexpr const char* kOpenboxConfig = "/etc/xdg/openbox/rc.xml";

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

bool HasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr);
  const bool set = reply != nullptr && reply->type != XCB_ATOM_NONE;
  std::free(reply);
  return set;
}

// The window manager handles requests: asked for the frame of a window (as the dialogs ask before
// they are shown), it answers. It sets its hints on the root window before it listens there, and
// openbox takes a while from there on a loaded machine; a request sent before it listens is
// lost, so the question is asked again until it answers.
bool WindowManagerAnswers(const std::string& display, Clock::time_point deadline) {
  constexpr int kPollsPerRequest = 10;
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  bool answered = false;
  if (xcb_connection_has_error(connection) == 0) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    for (int poll = 0;
         !(answered = HasProperty(connection, probe, extents)) && Clock::now() < deadline; ++poll) {
      if (poll % kPollsPerRequest == 0) {
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    xcb_destroy_window(connection, probe);
  }
  xcb_disconnect(connection);
  return answered;
}

bool WindowManagerRuns(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  bool runs = false;
  if (xcb_connection_has_error(connection) == 0) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    runs = HasProperty(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"));
  }
  xcb_disconnect(connection);
  return runs;
}

}  // namespace

VirtualDesktop::VirtualDesktop(WindowManager windowManager) {
  if (!StartXvfb()) return;
  if (windowManager == WindowManager::Openbox && !StartWindowManager()) return;
  setenv("DISPLAY", m_display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // No session bus belongs to this desktop: without this, the D-Bus library would try to start
  // one for the display (X11 autolaunch).
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

VirtualDesktop::~VirtualDesktop() {
  if (m_windowManager) m_windowManager->Stop(SIGTERM, kStopTimeout);
  if (m_xvfb) m_xvfb->Stop(SIGTERM, kStopTimeout);
}

// Xvfb picks a free display number and writes it to its standard output once it takes clients. A
// server that resets when its last client leaves would refuse the next one for a moment
// (-noreset).
bool VirtualDesktop::StartXvfb() {
  std::optional<std::string> number;
  try {
    m_xvfb = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-dpi",
                                 "96", "-nolisten", "tcp", "-noreset"},
        ChildOptions().PipeOutput().Quiet());
    number = m_xvfb->ReadLine(kStartTimeout);
  } catch (const std::runtime_error&) {
  }
  if (!number || number->empty()) {
    m_error = "Xvfb did not start (is the xvfb package installed?)";
    return false;
  }
  m_display = ":" + *number;
  return true;
}

bool VirtualDesktop::StartWindowManager() {
  // openbox finds its display through DISPLAY, which the test process keeps too.
  setenv("DISPLAY", m_display.c_str(), 1);
  try {
    m_windowManager = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openbox", "--sm-disable", "--config-file", kOpenboxConfig},
        ChildOptions().Quiet());
  } catch (const std::runtime_error&) {
  }
  const auto deadline = Clock::now() + kStartTimeout;
  while (!WindowManagerRuns(m_display)) {
    const bool ended = !m_windowManager || m_windowManager->HasExited();
    if (ended || Clock::now() >= deadline) {
      m_error = "openbox did not start (is the openbox package installed?)";
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  if (!WindowManagerAnswers(m_display, deadline)) {
    m_error = "openbox started but does not answer";
    return false;
  }
  return true;
}

std::unique_ptr<VirtualDesktop> DesktopFromEnvironment() {
  const char* desktop = std::getenv("QV_TEST_DESKTOP");
  if (desktop == nullptr) return nullptr;
  if (std::string_view(desktop) == "xvfb") {
    return std::make_unique<VirtualDesktop>(VirtualDesktop::WindowManager::None);
  }
  if (std::string_view(desktop) == "openbox") {
    return std::make_unique<VirtualDesktop>(VirtualDesktop::WindowManager::Openbox);
  }
  return nullptr;
}

}  // namespace qv::test
