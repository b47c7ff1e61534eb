// A desktop of the tests' own: a virtual X display (Xvfb), with or without a window manager
// (openbox), for the tests that must see what a real X display does to the dialogs. Both run as
// children of the test program, which the kernel ends with it however it ends.
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace qv::test {

class VirtualDesktop {
 public:
  enum class WindowManager { None, Openbox };

  // Starts Xvfb on a free display and, when asked, openbox on it, waits (for a bounded time)
  // until openbox manages the screen, and points DISPLAY and the toolkit (QT_QPA_PLATFORM=xcb)
  // at it. The desktop has no session bus.
  explicit VirtualDesktop(WindowManager windowManager = WindowManager::Openbox);
  // Ends openbox, then Xvfb.
  ~VirtualDesktop();
  VirtualDesktop(const VirtualDesktop&) = delete;
  VirtualDesktop& operator=(const VirtualDesktop&) = delete;

  // Empty while the desktop runs; otherwise what went wrong.
  const std::string& Error() const { return m_error; }

 private:
  bool StartXvfb();
  bool StartWindowManager();

  std::unique_ptr<ChildProcess> m_xvfb;
  std::unique_ptr<ChildProcess> m_windowManager;
  std::string m_display;
  std::string m_error;
};

// The desktop that the environment asks for: QV_TEST_DESKTOP=openbox starts Xvfb with openbox,
// QV_TEST_DESKTOP=xvfb Xvfb alone. Null otherwise, and the tests run where QT_QPA_PLATFORM says
// (headless unless told).
std::unique_ptr<VirtualDesktop> DesktopFromEnvironment();

}  // namespace qv::test
