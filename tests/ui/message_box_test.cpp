// Message boxes as the window system shows them: at least as wide as their caption needs, and
// placed as a dialog is, over their owner or, without one (the warning at start-up), centred on
// the screen's work area.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/ids.h"
#include "platform/ui/testing/qt/testing.h"
#include "tests/ui/dialog_test.h"
#include "tests/ui/test_dialog.h"

namespace qv::ui::test {
namespace {

struct BoxCase {
  const char* name;
  const char* text;
  bool owned;
  // Opened as soon as its owner's run starts, before the window manager has framed the owner, as
  // the warning about a refused converter is.
  bool atOnce;
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxWindow : public DialogTest, public ::testing::WithParamInterface<BoxCase> {
 protected:
  // Looks at the box once it is placed with its real frame, then closes it.
  void LookAtTheBox() {
    EXPECT_TRUE(testing::WaitUntil(
        [] {
          const std::optional<testing::BoxGeometry> box = testing::MessageBoxGeometry();
          return box && box->placed;
        },
        kWindowSystemTimeoutMs));
    m_box = testing::MessageBoxGeometry();
    testing::AnswerMessageBox();
  }

  std::optional<testing::BoxGeometry> m_box;
};

int CentreX(const Rect& r) { return r.x + r.width / 2; }
int CentreY(const Rect& r) { return r.y + r.height / 2; }

TEST_P(MessageBoxWindow, FitsItsCaptionAndIsCentredAsADialogIs) {
  m_leaveBoxesOpen = true;
  Rect area = testing::ScreenGeometry();
  if (GetParam().owned) {
    TestDialog dialog;
    RunModal(dialog, {[&] {
                        if (!GetParam().atOnce) {
                          ASSERT_TRUE(WaitUntilPlaced(dialog));
                        }
                        testing::PostIdleAction([&] {
                          LookAtTheBox();
                          area = testing::FrameGeometry(dialog);
                        });
                        dialog.MessageBox(GetParam().text);
                      },
                      [&] { dialog.EndDialog(IDCANCEL); }});
  } else {
    testing::PostIdleAction([this] { LookAtTheBox(); });
    MessageBox(GetParam().text);
  }
  ASSERT_TRUE(m_box);
  ASSERT_EQ(m_boxes.size(), 1U);
  // The caption's text and the title bar's buttons, each as wide as the bar is tall: at least
  // close, minimise and the window's icon.
  const int titleBar = m_box->window.y - m_box->frame.y;
  EXPECT_GE(m_box->window.width, testing::CaptionTextWidth(m_boxes[0].caption) + 3 * titleBar)
      << "title bar " << titleBar << " pixels";
  EXPECT_LE(std::abs(CentreX(m_box->frame) - CentreX(area)), 1);
  EXPECT_LE(std::abs(CentreY(m_box->frame) - CentreY(area)), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxWindow,
    ::testing::Values(BoxCase{"EndLoopFirst", "End loop first.", true, false},
                      BoxCase{"LoopAlreadyInProgress", "Loop already in progress !", true, false},
                      BoxCase{"AsTheOwnerOpens",
                              "The converter was not loaded: /home/user/.config/quorvellin/"
                              "Quorvellin.so\nmay be changed by other users: chmod go-w it",
                              true, true},
                      BoxCase{"WithoutOwner", "End loop first.", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::ui::test
