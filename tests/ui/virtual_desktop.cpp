#include "tests/ui/virtual_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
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

// Starts argv[0] from PATH with its output dropped and keepFd left open. The child gets SIGTERM
// when this process ends, so that it never outlives the test.
pid_t Spawn(std::vector<std::string> args, int keepFd = -1) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    if (null >= 0) {
      for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
    }
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (null >= 0) close(null);
  return pid;
}

// SIGTERM, then SIGKILL when the child has not gone within kStopTimeout.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + kStopTimeout;
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// One line from fd, waiting until the deadline for it.
bool ReadLine(int fd, Clock::time_point deadline, std::string& line) {
  char c = 0;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    if (read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    line += c;
  }
}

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
  Stop(m_windowManager);
  Stop(m_xvfb);
}

// Xvfb picks a free display number and writes it to the pipe once it takes clients. A server
// that resets when its last client leaves would refuse the next one for a moment (-noreset).
bool VirtualDesktop::StartXvfb() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    m_error = "no pipe for Xvfb";
    return false;
  }
  m_xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "800x600x24",
                  "-dpi", "96", "-nolisten", "tcp", "-noreset"},
                 ends[1]);
  close(ends[1]);
  std::string number;
  const bool started = m_xvfb > 0 && ReadLine(ends[0], Clock::now() + kStartTimeout, number);
  close(ends[0]);
  if (!started || number.empty()) {
    m_error = "Xvfb did not start (is the xvfb package installed?)";
    return false;
  }
  m_display = ":" + number;
  return true;
}

bool VirtualDesktop::StartWindowManager() {
  // openbox finds its display through DISPLAY, which the test process keeps too.
  setenv("DISPLAY", m_display.c_str(), 1);
  m_windowManager = Spawn({"openbox", "--sm-disable", "--config-file", kOpenboxConfig});
  const auto deadline = Clock::now() + kStartTimeout;
  while (!WindowManagerRuns(m_display)) {
    const bool ended = m_windowManager <= 0 || waitpid(m_windowManager, nullptr, WNOHANG) != 0;
    if (ended) m_windowManager = -1;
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
