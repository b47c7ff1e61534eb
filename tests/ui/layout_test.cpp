// Templates 102 and 100 as the toolkit lays them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/ui/dialog_units.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/qt/testing.h"
#include "res/resource_ids.h"
#include "tests/ui/dialog_test.h"
#include "tests/ui/test_dialog.h"

namespace qv::ui::test {
namespace {

using testing::ControlKind;

// Halving an odd width drops half a pixel, so two windows centred on each other can differ by one
// here; the centring tests allow for that.
int CentreX(Rect rect) { return rect.x + rect.width / 2; }
int CentreY(Rect rect) { return rect.y + rect.height / 2; }

// The helpers read the dialog in front through the testing functions, so they have to be called
// from a step while that dialog runs. Their assertions return from the helper only, and the
// calling step goes on to end its dialog.
class LayoutTest : public DialogTest {
 protected:
  // Checks the dialog in front against its template.
  static void ExpectTemplateLayout(int templateId) {
    const DialogTemplate& dialogTemplate = *FindDialogTemplate(templateId);
    // The base units come from the running dialog, so the expected pixels follow the font it
    // really uses instead of a fixed one.
    const BaseUnits base = testing::DialogBaseUnits();
    const std::vector<testing::ControlInfo> controls = testing::Controls();
    // Controls and template entries are paired by index, so the counts must agree before the loop;
    // the toolkit's list has to keep the template's order.
    ASSERT_EQ(controls.size(), dialogTemplate.controls.size());
    for (std::size_t index = 0; index < controls.size(); ++index) {
      const ControlTemplate& control = dialogTemplate.controls[index];
      const Rect expected =
          DialogUnitsToPixels({control.x, control.y, control.cx, control.cy}, base);
      const Rect actual = controls[index].geometry;
      EXPECT_EQ(actual.x, expected.x) << control.text;
      EXPECT_EQ(actual.y, expected.y) << control.text;
      if (controls[index].kind == ControlKind::Icon)
        continue;  // an icon control takes its icon's size
      EXPECT_EQ(actual.width, expected.width) << control.text;
      EXPECT_EQ(actual.height, expected.height) << control.text;
    }
  }

  static void ExpectNoTextClipped() {
    for (const testing::ControlInfo& control : testing::Controls()) {
      // Edit fields can scroll text longer than themselves, and icons show none, so neither is
      // measured.
      if (control.kind == ControlKind::Edit || control.kind == ControlKind::Icon) continue;
      EXPECT_LE(control.textWidth, control.textRoom) << control.text;
      EXPECT_LE(control.textHeight, control.roomHeight) << control.text;
    }
  }

  // Every static text ends at least half an average character before a control that starts
  // beside it on its line.
  static void ExpectStaticTextsClearOfTheirNeighbours() {
    // Integer division rounds the clearance down: a base of 7 asks for 3 pixels.
    const int clearance = testing::DialogBaseUnits().x / 2;
    // One list serves both loops, because a control is told from its neighbours by its address in
    // this vector.
    const std::vector<testing::ControlInfo> controls = testing::Controls();
    for (const testing::ControlInfo& text : controls) {
      if (text.kind != ControlKind::Text) continue;
      const Rect box = text.geometry;
      for (const testing::ControlInfo& other : controls) {
        const Rect beside = other.geometry;
        // The vertical ranges overlap by at least one pixel. A box at y 10 with height 8 shares
        // its line with a control at 17, but not with one at 18, which starts just below it.
        const bool sameLine = beside.y < box.y + box.height && box.y < beside.y + beside.height;
        if (&other == &text || !sameLine || beside.x <= box.x) continue;
        // The gap runs from the end of the text, not of its box, which may be wider. Text 50 wide
        // at x 10 ends at 60, so with a clearance of 3 the neighbour may start at 63 at the
        // earliest.
        EXPECT_GE(beside.x - (box.x + text.textWidth), clearance)
            << '"' << text.text << "\" runs into \"" << other.text << '"';
      }
    }
  }
};

TEST_F(LayoutTest, MainDialogFollowsItsTemplate) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             const BaseUnits base = testing::DialogBaseUnits();
             EXPECT_GT(base.x, 0);
             EXPECT_GT(base.y, 0);
             // The template's size in dialog units describes the client area, so it is compared
             // with WindowGeometry and not with the framed size. At base units of 6 by 12 it would
             // be 221 by 237 pixels.
             const Rect client = DialogUnitsToPixels({0, 0, 147, 158}, base);
             const Rect window = testing::WindowGeometry(dialog);
             EXPECT_EQ(window.width, client.width);
             EXPECT_EQ(window.height, client.height);
             ExpectTemplateLayout(IDD_BRIDGE_DIALOG);
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(LayoutTest, MainDialogClipsNoText) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             ExpectNoTextClipped();
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(LayoutTest, MainDialogStaticTextsKeepClearOfTheirNeighbours) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             ExpectStaticTextsClearOfTheirNeighbours();
             dialog.EndDialog(IDCANCEL);
           }});
}

// The window with its frame, as the window manager framed it, is what is centred.
TEST_F(LayoutTest, MainDialogOpensCentredOnTheScreen) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             // Until the window manager has framed and placed the window, its frame geometry is
             // not final and the centres could not be compared.
             EXPECT_TRUE(WaitUntilPlaced(dialog));
             const Rect window = testing::FrameGeometry(dialog);
             const Rect screen = testing::ScreenGeometry();
             EXPECT_LE(std::abs(CentreX(window) - CentreX(screen)), 1);
             EXPECT_LE(std::abs(CentreY(window) - CentreY(screen)), 1);
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(LayoutTest, AboutBoxOpensCentredOverItsOwnerAndClipsNoText) {
  TestDialog dialog;
  Dialog about(IDD_ABOUT);
  RunModal(dialog, {[&] {
             // The owner must have its final place before the About box opens, since the box is
             // centred over the owner's frame.
             EXPECT_TRUE(WaitUntilPlaced(dialog));
             RunModal(about, {[&] {
                        // The layout helpers look at whichever dialog is in front, so this makes
                        // sure that they measure the About box and not its owner.
                        EXPECT_EQ(testing::FrontDialog(), &about);
                        ExpectTemplateLayout(IDD_ABOUT);
                        ExpectNoTextClipped();
                        ExpectStaticTextsClearOfTheirNeighbours();
                        EXPECT_TRUE(WaitUntilPlaced(about));
                        const Rect box = testing::FrameGeometry(about);
                        const Rect owner = testing::FrameGeometry(dialog);
                        EXPECT_LE(std::abs(CentreX(box) - CentreX(owner)), 1);
                        EXPECT_LE(std::abs(CentreY(box) - CentreY(owner)), 1);
                        about.EndDialog(IDOK);
                      }});
             dialog.EndDialog(IDCANCEL);
           }});
}

// The main dialog has a taskbar entry of its own; the About box is a dialog window of it.
TEST_F(LayoutTest, MainDialogIsATopLevelWindowAndTheAboutBoxBelongsToIt) {
  TestDialog dialog;
  Dialog about(IDD_ABOUT);
  RunModal(dialog, {[&] {
             EXPECT_TRUE(WaitUntilPlaced(dialog));
             const testing::WindowRole main = testing::WindowRoleOf(dialog);
             EXPECT_TRUE(main.normal);
             EXPECT_FALSE(main.transient);
             RunModal(about, {[&] {
                        EXPECT_TRUE(WaitUntilPlaced(about));
                        const testing::WindowRole box = testing::WindowRoleOf(about);
                        // The two flags are the reverse of the main dialog's, and the owner is
                        // compared by address, so the box must belong to this very dialog object.
                        EXPECT_FALSE(box.normal);
                        EXPECT_TRUE(box.transient);
                        EXPECT_EQ(box.transientFor, &dialog);
                        about.EndDialog(IDOK);
                      }});
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(LayoutTest, MessageBoxSpeaksInItsOwnersFont) {
  TestDialog dialog;
  // Otherwise the observer would have the box answered as soon as it is shown, and the second step
  // would find no box to take a font from.
  m_leaveBoxesOpen = true;
  std::optional<testing::FontInfo> boxFont;
  testing::FontInfo dialogFont;
  RunModal(dialog, {[&] {
                      dialogFont = testing::FrontDialogFont();
                      // This call returns only once the box is answered, which the next step does
                      // while this one is still waiting here.
                      dialog.MessageBox("End loop first.");
                    },
                    [&] {
                      boxFont = testing::MessageBoxFont();
                      testing::AnswerMessageBox();
                    },
                    [&] { dialog.EndDialog(IDCANCEL); }});
  // The optional is empty when no box was open, so it is checked before the font is read.
  ASSERT_TRUE(boxFont.has_value());
  EXPECT_EQ(boxFont->family, dialogFont.family);
  EXPECT_EQ(boxFont->pixelSize, dialogFont.pixelSize);
  // Comparing the two fonts alone would also pass if both had fallen back to another family, so
  // the name is pinned as well.
  EXPECT_EQ(dialogFont.family, "Liberation Sans");
}

TEST_F(LayoutTest, WindowIconAndIconControlShowTheProgramIcon) {
  TestDialog dialog;
  Dialog about(IDD_ABOUT);
  RunModal(dialog, {[&] {
             std::vector<int> sizes = testing::WindowIconSizes();
             // The order in which the icon reports its sizes does not matter, only that they are
             // exactly these two.
             std::sort(sizes.begin(), sizes.end());
             EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
             RunModal(about, {[&] {
                        EXPECT_EQ(testing::IconControlSize(), 32);
                        about.EndDialog(IDOK);
                      }});
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(LayoutTest, FirstTabStopHasTheFocus) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             // The focus is asked for once, without waiting, so the dialog manager must have set
             // it by the time the first step runs.
             EXPECT_EQ(testing::FocusedControl(), IDOK);
             EXPECT_FALSE(testing::ControlEnabled(IDC_COM_SETTINGS));
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(LayoutTest, EditFieldsAreNamedByTheirLabelsAndTextsAsShown) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             // The names are compared letter for letter, including the blank before the colon of
             // the second label, so they have to change together with the dialog's texts.
             EXPECT_EQ(testing::AccessibleName(IDC_LISTEN_PORT), "Enter listening port number:");
             EXPECT_EQ(testing::AccessibleName(IDC_COM_PORT), "Enter COM port number :");
             EXPECT_EQ(testing::AccessibleName(IDC_BROADCAST), "Enable Recieving boradcast.");
             EXPECT_EQ(testing::AccessibleName(IDC_RECEIVED), "Press 'Start Loop'");
             dialog.SetItemText(IDC_RECEIVED, "10240 bytes");
             // The new text is waited for before the name is read again, so that the check sees
             // what is shown and not just what was set.
             EXPECT_TRUE(testing::WaitUntilTextsShown());
             EXPECT_EQ(testing::AccessibleName(IDC_RECEIVED), "10240 bytes");
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(LayoutTest, MissingTemplateRunsNothing) {
  Dialog missing(4242);
  // DoModal is called directly because a dialog without a template runs no modal loop in which a
  // queued step could be taken. The result -1 also stays distinct from the -2 of a stalled run.
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_FALSE(missing.HasWindow());
}

}  // namespace
}  // namespace qv::ui::test
