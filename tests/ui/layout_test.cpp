// Templates 102 and 100 as the toolkit lays them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/ui/dialog_units.h"
#include "platform/ui/testing.h"
#include "res/dialogs.h"
#include "tests/ui/dialog_test.h"
#include "tests/ui/test_dialog.h"

namespace qv::ui::test {
namespace {

using testing::ControlKind;

int CentreX(Rect rect) { return rect.x + rect.width / 2; }
int CentreY(Rect rect) { return rect.y + rect.height / 2; }

class LayoutTest : public DialogTest {
 protected:
  // Checks the dialog in front against its template.
  static void ExpectTemplateLayout(int templateId) {
    const res::DialogTemplate& dialogTemplate = *res::FindDialogTemplate(templateId);
    const BaseUnits base = testing::DialogBaseUnits();
    const std::vector<testing::ControlInfo> controls = testing::Controls();
    ASSERT_EQ(controls.size(), dialogTemplate.controls.size());
    for (std::size_t index = 0; index < controls.size(); ++index) {
      const res::ControlTemplate& control = dialogTemplate.controls[index];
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
      if (control.kind == ControlKind::Edit || control.kind == ControlKind::Icon) continue;
      EXPECT_LE(control.textWidth, control.textRoom) << control.text;
      EXPECT_LE(control.textHeight, control.roomHeight) << control.text;
    }
  }
};

TEST_F(LayoutTest, MainDialogFollowsItsTemplate) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             const BaseUnits base = testing::DialogBaseUnits();
             EXPECT_GT(base.x, 0);
             EXPECT_GT(base.y, 0);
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

TEST_F(LayoutTest, MainDialogOpensCentredOnTheScreen) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             const Rect window = testing::WindowGeometry(dialog);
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
             RunModal(about, {[&] {
                        EXPECT_EQ(testing::FrontDialog(), &about);
                        ExpectTemplateLayout(IDD_ABOUT);
                        ExpectNoTextClipped();
                        const Rect box = testing::WindowGeometry(about);
                        const Rect owner = testing::WindowGeometry(dialog);
                        EXPECT_LE(std::abs(CentreX(box) - CentreX(owner)), 1);
                        EXPECT_LE(std::abs(CentreY(box) - CentreY(owner)), 1);
                        about.EndDialog(IDOK);
                      }});
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(LayoutTest, WindowIconAndIconControlShowTheProgramIcon) {
  TestDialog dialog;
  Dialog about(IDD_ABOUT);
  RunModal(dialog, {[&] {
             std::vector<int> sizes = testing::WindowIconSizes();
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
             EXPECT_EQ(testing::FocusedControl(), IDOK);
             EXPECT_FALSE(testing::ControlEnabled(IDC_COM_SETTINGS));
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(LayoutTest, EditFieldsAreNamedByTheirLabelsAndTextsAsShown) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             EXPECT_EQ(testing::AccessibleName(IDC_LISTEN_PORT), "Enter listening port number:");
             EXPECT_EQ(testing::AccessibleName(IDC_COM_PORT), "Enter COM port number :");
             EXPECT_EQ(testing::AccessibleName(IDC_BROADCAST), "Enable Recieving boradcast.");
             EXPECT_EQ(testing::AccessibleName(IDC_RECEIVED), "Press 'Start Loop'");
             dialog.SetItemText(IDC_RECEIVED, "10240 bytes");
             EXPECT_EQ(testing::AccessibleName(IDC_RECEIVED), "10240 bytes");
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(LayoutTest, MissingTemplateRunsNothing) {
  Dialog missing(4242);
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_FALSE(missing.HasWindow());
}

}  // namespace
}  // namespace qv::ui::test
