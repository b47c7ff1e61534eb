// Reading and refreshing the controls of the main dialog through its bindings.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/ui/ids.h"
#include "platform/ui/testing/qt/testing.h"
#include "res/resource_ids.h"
#include "tests/ui/dialog_test.h"
#include "tests/ui/test_dialog.h"

namespace qv::ui::test {
namespace {

using testing::MessageBoxIcon;

class DataExchangeTest : public DialogTest {};

TEST_F(DataExchangeTest, InitialisationShowsTheFields) {
  TestDialog dialog;
  // Set before the run, so the check mark seen below must have been put there from the field when
  // the dialog was initialised.
  dialog.m_nBroadcast = 1;
  RunModal(dialog, {[&] {
             EXPECT_EQ(testing::GetItemText(IDC_RECEIVED), "Press 'Start Loop'");
             EXPECT_EQ(testing::GetItemText(IDC_COM_PORT), "2");
             EXPECT_EQ(testing::GetItemText(IDC_LISTEN_PORT), "2000");
             EXPECT_EQ(testing::ControlCheck(IDC_BROADCAST), 1);
             EXPECT_EQ(testing::GetItemText(IDC_CONVERTER), "Not found.");
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(DataExchangeTest, ReadingStoresEveryBinding) {
  TestDialog dialog;
  bool read = false;
  RunModal(dialog, {[&] {
             dialog.SetItemText(IDC_RECEIVED, "No data yet.");
             testing::SetTextAccessibly(IDC_COM_PORT, "99999999999");
             testing::SetTextAccessibly(IDC_LISTEN_PORT, " 7 ");
             testing::ClickControl(IDC_BROADCAST);
             read = dialog.UpdateData(true);
             dialog.EndDialog(IDCANCEL);
           }});
  EXPECT_TRUE(read);
  EXPECT_EQ(dialog.m_strStatus, "No data yet.");
  EXPECT_EQ(dialog.m_nComPort, 4294967295U);
  EXPECT_EQ(dialog.m_nListenPort, 7U);
  EXPECT_EQ(dialog.m_nBroadcast, 1);
  EXPECT_TRUE(m_boxes.empty());
}

struct RefusalCase {
  const char* name;
  const char* comPort;
  const char* listenPort;
  int refusedControl;
  std::uint32_t comPortAfter;
  const char* warning;
};

constexpr const char* kNotANumber = "Please enter a whole number of 0 or more.";
constexpr const char* kNotAPort = "Please enter a whole number from 1 to 65535.";

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedField : public DataExchangeTest, public ::testing::WithParamInterface<RefusalCase> {};

// The read stops at the refused binding: those before it are stored, it and those after keep
// their values; the warning comes first, then the field is focused with its text selected.
TEST_P(RefusedField, StopsTheReadThere) {
  const RefusalCase& c = GetParam();
  TestDialog dialog;
  bool read = true;
  RunModal(dialog, {[&] {
                      dialog.SetItemText(IDC_RECEIVED, "status read");
                      dialog.SetItemText(IDC_CONVERTER, "converter read");
                      testing::SetTextAccessibly(IDC_COM_PORT, c.comPort);
                      testing::SetTextAccessibly(IDC_LISTEN_PORT, c.listenPort);
                      testing::ClickControl(IDC_BROADCAST);
                      read = dialog.UpdateData(true);
                    },
                    [&] {
                      EXPECT_EQ(testing::FocusedControl(), c.refusedControl);
                      EXPECT_EQ(testing::SelectedText(c.refusedControl),
                                testing::GetItemText(c.refusedControl));
                      dialog.EndDialog(IDCANCEL);
                    }});
  EXPECT_FALSE(read);
  ASSERT_EQ(m_boxes.size(), 1U);
  EXPECT_EQ(m_boxes[0].text, c.warning);
  EXPECT_EQ(m_boxes[0].icon, MessageBoxIcon::Exclamation);
  EXPECT_EQ(dialog.m_strStatus, "status read");
  EXPECT_EQ(dialog.m_nComPort, c.comPortAfter);
  EXPECT_EQ(dialog.m_nListenPort, 2000U);
  EXPECT_EQ(dialog.m_nBroadcast, 0);
  EXPECT_EQ(dialog.m_strConverter, "Not found.");
}

INSTANTIATE_TEST_SUITE_P(
    Bindings, RefusedField,
    ::testing::Values(RefusalCase{"ComPort", "-1", "3000", IDC_COM_PORT, 2, kNotANumber},
                      RefusalCase{"ListenPort", "5", "+0", IDC_LISTEN_PORT, 5, kNotANumber},
                      RefusalCase{"ListenPortZero", "5", "0", IDC_LISTEN_PORT, 5, kNotAPort},
                      RefusalCase{"ListenPortAbove", "5", "65536", IDC_LISTEN_PORT, 5, kNotAPort}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The first refresh follows no change and must write none of the four texts. The second follows a
// change of the status alone and must write that one once.
TEST_F(DataExchangeTest, RefreshWritesOnlyTextsThatChanged) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             testing::CountTextWrites();
             const int ids[] = {IDC_RECEIVED, IDC_COM_PORT, IDC_LISTEN_PORT, IDC_CONVERTER};
             std::vector<int> before;
             // Counts are compared with these starting values and not with zero, so earlier writes
             // do not matter.
             for (int id : ids) before.push_back(testing::TextWriteCount(id));
             dialog.UpdateData(false);
             for (std::size_t i = 0; i < before.size(); ++i) {
               EXPECT_EQ(testing::TextWriteCount(ids[i]), before[i]) << ids[i];
             }
             dialog.m_strStatus = "No data yet.";
             dialog.UpdateData(false);
             EXPECT_EQ(testing::TextWriteCount(IDC_RECEIVED), before[0] + 1);
             EXPECT_EQ(testing::TextWriteCount(IDC_COM_PORT), before[1]);
             EXPECT_EQ(testing::GetItemText(IDC_RECEIVED), "No data yet.");
             dialog.EndDialog(IDCANCEL);
           }});
}

// The status line is refreshed with shown and then with refreshed; written says whether the second
// refresh must write to the control.
struct RewriteCase {
  const char* name;
  const char* shown;
  const char* refreshed;
  bool written;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class StatusRewrite : public DataExchangeTest, public ::testing::WithParamInterface<RewriteCase> {};

// A refresh compares the field with the text shown, in length and content, before writing it.
TEST_P(StatusRewrite, WritesOnlyADifferentText) {
  const RewriteCase& c = GetParam();
  TestDialog dialog;
  RunModal(dialog, {[&] {
             testing::CountTextWrites();
             dialog.m_strStatus = c.shown;
             dialog.UpdateData(false);
             // Taken after the first refresh, which may write or not depending on what the control
             // showed before, so only the second one is measured.
             const int before = testing::TextWriteCount(IDC_RECEIVED);
             dialog.m_strStatus = c.refreshed;
             dialog.UpdateData(false);
             EXPECT_EQ(testing::TextWriteCount(IDC_RECEIVED), before + (c.written ? 1 : 0));
             EXPECT_EQ(testing::GetItemText(IDC_RECEIVED), c.refreshed);
             dialog.EndDialog(IDCANCEL);
           }});
}

// Longer and Shorter share the start "10 KB", so comparing only the common part would miss the
// change. SameLength differs in the last digit alone, so comparing lengths would miss it. The last
// two cases use UTF-8 bytes outside ASCII; in the last one the texts have equal length and differ
// in a single byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, StatusRewrite,
    ::testing::Values(RewriteCase{"Same", "1023 bytes", "1023 bytes", false},
                      RewriteCase{"Longer", "10 KB", "10 KB, 1 lost", true},
                      RewriteCase{"Shorter", "10 KB, 1 lost", "10 KB", true},
                      RewriteCase{"SameLength", "1023 bytes", "1024 bytes", true},
                      RewriteCase{"Empty", "No data yet.", "", true},
                      RewriteCase{"SameBeyondAscii", "Z\xc3\xa4hler", "Z\xc3\xa4hler", false},
                      RewriteCase{"OtherBeyondAscii", "Z\xc3\xa4hler", "Z\xc3\xb6hler", true}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

// Here the controls change while the fields stay the same. The refresh must therefore compare with
// what a control shows now: comparing with the value last written would find 2 equal to 2 and
// leave the 9 standing.
TEST_F(DataExchangeTest, RefreshPutsTheFieldsBackIntoChangedControls) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             testing::SetTextAccessibly(IDC_COM_PORT, "9");
             testing::ClickControl(IDC_BROADCAST);
             dialog.UpdateData(false);
             EXPECT_EQ(testing::GetItemText(IDC_COM_PORT), "2");
             EXPECT_EQ(testing::ControlCheck(IDC_BROADCAST), 0);
             dialog.EndDialog(IDCANCEL);
           }});
}

}  // namespace
}  // namespace qv::ui::test
