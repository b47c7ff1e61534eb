// The framework takes templates, strings and icons from the table the program hands it, and from
// nowhere else.
#include "platform/ui/resources.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/ui/ids.h"
#include "platform/ui/testing/qt/testing.h"
#include "res/resource_ids.h"
#include "res/resources.h"
#include "tests/ui/dialog_test.h"

namespace qv::ui::test {
namespace {

constexpr int kOtherDialog = 7;
constexpr int kOtherString = 8;
constexpr std::array kOtherControls = {
    ControlTemplate{ControlClass::Button, IDOK, "Done", 0, 4, 4, 40, 14,
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
};
constexpr std::array kOtherDialogs = {
    DialogTemplate{kOtherDialog, "Another program", "MS Sans Serif", 8,
                   WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 48, 22,
                   kOtherControls},
};
constexpr std::array kOtherStrings = {StringResource{kOtherString, "Hello"}};
// The icon list is left empty, so any icon lookup in this table must come back null.
constexpr ResourceTable kOtherTable{kOtherDialogs, kOtherStrings, {}};

class ResourcesTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    SetResources(kOtherTable);
  }
  // The test program's main installs the program's table just once, before all tests. Without this
  // step, tests that run later would look up their dialogs and strings in kOtherTable.
  void TearDown() override {
    SetResources(res::Resources());
    DialogTest::TearDown();
  }
};

TEST_F(ResourcesTest, ComeFromTheTableHandedOver) {
  // The string held by the new table is found, while ids known only to the program's table give an
  // empty string, a null icon and, for a dialog without a template, -1 from DoModal.
  EXPECT_EQ(LoadString(kOtherString), "Hello");
  EXPECT_EQ(LoadString(IDS_ABOUT_MENU), "");
  EXPECT_TRUE(LoadIcon(IDI_APP).IsNull());
  Dialog program(IDD_BRIDGE_DIALOG);
  EXPECT_EQ(program.DoModal(), -1);

  Dialog other(kOtherDialog);
  std::string shown;
  EXPECT_EQ(RunModal(other, {[&] {
                       // Read before the click, because the click ends the dialog; the text is
                       // compared once RunModal has returned.
                       shown = testing::GetItemText(IDOK);
                       testing::ClickControl(IDOK);
                     }}),
            IDOK);
  EXPECT_EQ(shown, "Done");
}

}  // namespace
}  // namespace qv::ui::test
