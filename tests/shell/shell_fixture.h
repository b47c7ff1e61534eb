// What the shell tests share: hooks cleared around every test, boxes recorded and answered, and a
// modal run that fails instead of waiting for input that never comes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/ids.h"
#include "platform/ui/testing/qt/testing.h"
#include "tests/support/stalled_dialogs.h"

namespace qv::test {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::Reset();
    ui::testing::SetMessageBoxObserver([this](const ui::testing::MessageBoxInfo& box) {
      boxes.push_back(box);
      return true;
    });
    FailAndEndStalledDialogs();
  }
  void TearDown() override { ui::testing::Reset(); }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(box.text);
    return texts;
  }

  std::vector<ui::testing::MessageBoxInfo> boxes;
};

}  // namespace qv::test
