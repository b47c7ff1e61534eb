// The status line's widest texts in the main dialog on real widgets: each fits the status control
// in the control's own font, as the label draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/ids.h"
#include "platform/ui/testing/qt/testing.h"
#include "res/resource_ids.h"
#include "shell/bridge_dialog.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/status_fit_cases.h"

namespace {

namespace ui = qv::ui::testing;

class StatusFit : public qv::test::ShellTest,
                  public ::testing::WithParamInterface<qv::test::StatusFitCase> {};

TEST_P(StatusFit, TextFitsTheStatusControl) {
  const std::string text = qv::test::StatusText(GetParam());
  CBridgeDialog dialog;
  // Posted before DoModal, since that blocks until the dialog ends; the action then runs within
  // the modal loop. Its captures by reference hold because text and dialog outlive DoModal.
  ui::PostIdleAction([&] {
    dialog.m_strStatus = text;
    dialog.UpdateData(false);
    // The width is judged only once the widgets show the new text; the check below then makes sure
    // it is this case's text and not an older one.
    EXPECT_TRUE(ui::WaitUntilTextsShown());
    EXPECT_EQ(ui::ShownText(IDC_RECEIVED), text);
    const std::vector<ui::ControlInfo> controls = ui::Controls();
    const auto status = std::find_if(controls.begin(), controls.end(),
                                     [](const ui::ControlInfo& c) { return c.id == IDC_RECEIVED; });
    // Stops here when the control is missing, since the next check dereferences the iterator.
    ASSERT_NE(status, controls.end());
    EXPECT_LE(status->textWidth, status->textRoom)
        << '"' << text << "\" takes " << status->textWidth;
    dialog.EndDialog(qv::ui::IDCANCEL);
  });
  dialog.DoModal();
}

INSTANTIATE_TEST_SUITE_P(Texts, StatusFit, ::testing::ValuesIn(qv::test::kStatusFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
