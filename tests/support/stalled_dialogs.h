// A modal run that would wait for input no test will give fails instead, and ends every dialog.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/ids.h"
#include "platform/ui/testing.h"

namespace qv::test {

inline void FailAndEndStalledDialogs() {
  ui::testing::SetStallHandler([] {
    ADD_FAILURE() << "the dialog waits for input that never comes";
    while (ui::Dialog* front = ui::testing::FrontDialog()) {
      front->EndDialog(ui::IDCANCEL);
      if (front == ui::testing::FrontDialog()) break;
    }
  });
}

}  // namespace qv::test
