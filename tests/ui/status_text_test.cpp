// A status text refreshed as the forwarding loop refreshes it, after every datagram: read back at
// once, painted alone at most at the label's pace, never laid out again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/ui/testing/qt/testing.h"
#include "platform/ui/text_pace.h"
#include "res/resource_ids.h"
#include "tests/ui/dialog_test.h"
#include "tests/ui/test_dialog.h"

namespace qv::ui::test {
namespace {

using std::chrono::steady_clock;

// Long enough for many paint intervals, and for many more passes over the toolkit's events.
constexpr auto kBurst = std::chrono::milliseconds(500);
constexpr int kMaxRefreshes = 1'000'000;
// Paints a paced text may take per millisecond of the burst: one per interval. The loop looks at
// the toolkit's events every millisecond, so a text painted at each change would take about two
// hundred times as many, and one paced by a 60 Hz screen twelve times as many.
constexpr double kPaintsPerMs = 1.0 / kTextPaintIntervalMs;
// One paint more at either end: the first change is shown at once, the last at the interval's end.
constexpr int kEndPaints = 2;

class StatusText : public DialogTest {
 protected:
  // Refreshes with a new count on every pass of a loop that pumps as the forwarding loop does,
  // until the burst's time is up; returns how long it ran, in milliseconds. Each text must read
  // back at once.
  double RefreshBurst(TestDialog& dialog) {
    const auto start = steady_clock::now();
    int misread = 0;
    for (int count = 1; count <= kMaxRefreshes && steady_clock::now() - start < kBurst; ++count) {
      dialog.m_strStatus = std::to_string(count) + " bytes";
      dialog.UpdateData(false);
      if (testing::GetItemText(IDC_RECEIVED) != dialog.m_strStatus) ++misread;
      dialog.PumpOneMessage();
    }
    EXPECT_EQ(misread, 0);
    return std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
  }
};

TEST_F(StatusText, ReadsBackAtOnceAndShowsTheLastTextAfterTheBurst) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             RefreshBurst(dialog);
             dialog.m_strStatus = "Not Active.";
             dialog.UpdateData(false);
             EXPECT_EQ(testing::GetItemText(IDC_RECEIVED), "Not Active.");
             EXPECT_TRUE(testing::WaitUntilTextsShown());
             EXPECT_EQ(testing::ShownText(IDC_RECEIVED), "Not Active.");
             EXPECT_EQ(testing::AccessibleName(IDC_RECEIVED), "Not Active.");
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(StatusText, ABurstPaintsTheLabelAloneAtItsPaceAndLaysNothingOut) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             ASSERT_TRUE(testing::WaitUntilTextsShown());
             testing::CountRepaints(IDC_RECEIVED);
             const double burstMs = RefreshBurst(dialog);
             ASSERT_TRUE(testing::WaitUntilTextsShown());
             const testing::RepaintCount repaints = testing::Repaints(IDC_RECEIVED);
             EXPECT_GE(repaints.paints, 1);
             EXPECT_LE(repaints.paints, burstMs * kPaintsPerMs + kEndPaints);
             EXPECT_EQ(repaints.dialogPaints, 0);
             EXPECT_EQ(repaints.layoutRequests, 0);
             EXPECT_EQ(testing::ShownText(IDC_RECEIVED), dialog.m_strStatus);
             dialog.EndDialog(IDCANCEL);
           }});
}

}  // namespace
}  // namespace qv::ui::test
