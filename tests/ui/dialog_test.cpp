/*
 * Message boxes are recorded and answered through hooks that SetUp installs after a reset, and
 * modal runs are driven by steps queued before the dialog opens. The waits poll until their
 * condition holds or the shared timeout runs out. TearDown resets the hooks again, since the
 * observer holds this.
 */
#include "tests/ui/dialog_test.h"

namespace qv::ui::test {

void DialogTest::SetUp() {
  testing::Reset();
  testing::SetMessageBoxObserver([this](const testing::MessageBoxInfo& box) {
    m_boxes.push_back(box);
    return !m_leaveBoxesOpen;
  });
  testing::SetStallHandler([] {
    ADD_FAILURE() << "a modal run waits for input that no step gives";
    // An open box is answered first and the dialog left running; -2 ends the dialog only when
    // there was no box to answer.
    if (testing::AnswerMessageBox()) return;
    if (Dialog* front = testing::FrontDialog()) front->EndDialog(-2);
  });
}

void DialogTest::TearDown() { testing::Reset(); }

int DialogTest::RunModal(Dialog& dialog, std::initializer_list<std::function<void()>> steps) {
  for (const std::function<void()>& step : steps) testing::PostIdleAction(step);
  return dialog.DoModal();
}

bool DialogTest::WaitUntilPlaced(const Dialog& dialog) {
  return testing::WaitUntil([&dialog] { return testing::WindowPlaced(dialog); },
                            kWindowSystemTimeoutMs);
}

bool DialogTest::WaitUntilFocused(const Dialog& dialog, int id) {
  return testing::WaitUntil(
      [&dialog, id] {
        const testing::KeyboardFocus focus = testing::CurrentKeyboardFocus();
        return focus.dialog == &dialog && (id == 0 ? focus.control != 0 : focus.control == id);
      },
      kWindowSystemTimeoutMs);
}

}  // namespace qv::ui::test
