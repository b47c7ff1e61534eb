// The fixture of the dialog tests: hooks cleared around every test, and a modal run that ends
// with a failure instead of waiting for input that never comes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/testing/qt/testing.h"

namespace qv::ui::test {

// How long a test waits for the window system (the X server, the window manager) to act.
inline constexpr int kWindowSystemTimeoutMs = 5000;

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the dialog modally; each step runs once the commands of the one before are dispatched.
  int RunModal(Dialog& dialog, std::initializer_list<std::function<void()>> steps);

  // Wait for the window system: the dialog's window shown and placed with its real frame; the
  // keyboard on the dialog's control id (0: any), in the window system and in the toolkit.
  static bool WaitUntilPlaced(const Dialog& dialog);
  static bool WaitUntilFocused(const Dialog& dialog, int id = 0);

  // Boxes shown so far; each is answered at once unless m_leaveBoxesOpen.
  std::vector<testing::MessageBoxInfo> m_boxes;
  bool m_leaveBoxesOpen = false;
};

}  // namespace qv::ui::test
