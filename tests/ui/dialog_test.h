// The fixture of the dialog tests: hooks cleared around every test, and a modal run that ends
// with a failure instead of waiting for input that never comes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"

namespace qv::ui::test {

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the dialog modally; each step runs once the commands of the one before are dispatched.
  int RunModal(Dialog& dialog, std::initializer_list<std::function<void()>> steps);

  // Boxes shown so far; each is answered at once unless m_leaveBoxesOpen.
  std::vector<testing::MessageBoxInfo> m_boxes;
  bool m_leaveBoxesOpen = false;
};

}  // namespace qv::ui::test
