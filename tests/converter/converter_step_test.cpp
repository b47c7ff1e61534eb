// The converter step with real converter libraries, on datagrams received over loopback.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>

#include "tests/converter/relay.h"
#include "tests/converter/test_plugin.h"

namespace {

using qv::test::Bytes;
using qv::test::Relay;
using qv::test::TestPlugin;
using qv::test::TestPluginPath;
using qv::test::ToBytes;

Bytes Pattern(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

Bytes Concat(Bytes head, std::string_view tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// What goes out for a datagram; nullopt: nothing is written.
using Expectation = std::optional<Bytes> (*)(const Bytes& received);

struct StepCase {
  const char* name;
  const char* plugin;  // null: no converter
  Expectation expected;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

const StepCase kStepCases[] = {
    {"NoConverter", nullptr, [](const Bytes& in) -> std::optional<Bytes> { return in; }},
    {"BAppendsTenBytes", "b_append10",
     [](const Bytes& in) -> std::optional<Bytes> { return Concat(in, "0123456789"); }},
    {"BStoresZeroWritesNothingButWrites", "b_zero",
     [](const Bytes&) -> std::optional<Bytes> { return Bytes{}; }},
    {"BAboveCapacityKeepsReceivedLengthAndNewBytes", "b_over_capacity",
     [](const Bytes& in) -> std::optional<Bytes> { return Bytes(in.size(), '*'); }},
    {"BothEntriesCallsOnlyA", "both",
     [](const Bytes&) -> std::optional<Bytes> { return ToBytes("A"); }},
    {"ALowersEndTo40", "a_end40",
     [](const Bytes& in) -> std::optional<Bytes> { return Bytes(in.begin(), in.begin() + 40); }},
    {"AMovesStartPastHeader", "a_skip_header",
     [](const Bytes& in) -> std::optional<Bytes> { return Bytes(in.begin() + 2, in.end()); }},
    {"AStartAfterEndIsDropped", "a_start_after_end",
     [](const Bytes&) -> std::optional<Bytes> { return std::nullopt; }},
    {"AEndPastCapacityIsDropped", "a_end_past_capacity",
     [](const Bytes&) -> std::optional<Bytes> { return std::nullopt; }},
    {"ANullDataIsDropped", "a_null_data",
     [](const Bytes&) -> std::optional<Bytes> { return std::nullopt; }},
    {"ACapacityBeyondTheStorageIsDropped", "a_capacity_beyond_storage",
     [](const Bytes&) -> std::optional<Bytes> { return std::nullopt; }},
    {"AWindowAroundTheStorageIsDropped", "a_straddle",
     [](const Bytes&) -> std::optional<Bytes> { return std::nullopt; }},
    {"AWindowRunningIntoTheStorageIsDropped", "a_runs_into_storage",
     [](const Bytes&) -> std::optional<Bytes> { return std::nullopt; }},
    {"AWindowRunningPastTheStorageIsDropped", "a_runs_past_storage",
     [](const Bytes&) -> std::optional<Bytes> { return std::nullopt; }},
    {"AWindowRightBehindTheStorageIsDropped", "a_behind_storage",
     [](const Bytes&) -> std::optional<Bytes> { return std::nullopt; }},
    {"AWindowMovedWhollyInsideIsWritten", "a_window_inside",
     [](const Bytes& in) -> std::optional<Bytes> { return Bytes(in.begin() + 2, in.end()); }},
};

class ConverterStepCase : public ::testing::TestWithParam<StepCase> {};

// Two datagrams in a row: whatever the converter did to the record for the first one, the second
// is received whole into the run's own storage and converted alike.
TEST_P(ConverterStepCase, WritesWhatTheConverterLeft) {
  const StepCase& c = GetParam();
  std::optional<TestPlugin> plugin;
  if (c.plugin != nullptr) plugin.emplace(TestPluginPath(c.plugin));
  const CreateBlockAFn createBlockA = plugin ? plugin->CreateBlockA() : nullptr;
  const CreateBlockBFn createBlockB = plugin ? plugin->CreateBlockB() : nullptr;
  if (plugin) {
    ASSERT_TRUE(createBlockA != nullptr || createBlockB != nullptr);
  }
  Relay relay(createBlockA, createBlockB);

  for (const Bytes& datagram : {Pattern(100, 'a'), Pattern(60, 'A')}) {
    const Relay::Pass pass = relay.Forward(datagram);
    ASSERT_EQ(pass.received, static_cast<std::int32_t>(datagram.size()));
    EXPECT_TRUE(pass.intoOwnStorage);
    EXPECT_EQ(pass.lengthBefore, datagram.size());
    EXPECT_EQ(pass.written, c.expected(datagram));
  }
}

INSTANTIATE_TEST_SUITE_P(Converters, ConverterStepCase, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConverterStep, OwnBufferIsWrittenOnceAndNeverTakenOver) {
  TestPlugin plugin(TestPluginPath("a_own_buffer"));
  Relay relay(plugin.CreateBlockA(), nullptr);

  const Relay::Pass first = relay.Forward(ToBytes("abc"));
  EXPECT_EQ(first.written, ToBytes("cba"));
  EXPECT_NE(relay.Block().m_pData, relay.OwnStorage());

  const Relay::Pass second = relay.Forward(ToBytes("hello"));
  EXPECT_TRUE(second.intoOwnStorage);
  EXPECT_EQ(second.written, ToBytes("olleh"));

  // The run ends with the record still on the converter's buffer: ending the step puts the run's
  // storage back, so the block frees its own storage and never the converter's (ASan would tell).
  relay.EndRun();
  EXPECT_EQ(relay.Block().m_pData, relay.OwnStorage());
  EXPECT_EQ(relay.Block().GetCapacity(), 65536u);
}

TEST(ConverterStep, ForeignLockKeepsTheRecordButNotTheStorage) {
  TestPlugin plugin(TestPluginPath("a_locked"));
  Relay relay(plugin.CreateBlockA(), nullptr);

  EXPECT_EQ(relay.Forward(ToBytes("abc")).written, ToBytes("cba"));

  // The next receive lands in the run's storage, but its length, set with key 0, is refused by
  // the converter's lock: the converter finds an empty block and an empty write goes out.
  const Relay::Pass second = relay.Forward(ToBytes("hello"));
  EXPECT_EQ(second.received, 5);
  EXPECT_TRUE(second.intoOwnStorage);
  EXPECT_EQ(second.lengthBefore, 0u);
  EXPECT_EQ(second.written, Bytes{});
  EXPECT_EQ(relay.Block().m_bLock, CDataBlock::kLocked);
  EXPECT_EQ(relay.Block().m_nOwner, 7u);

  relay.EndRun();
  EXPECT_EQ(relay.Block().m_pData, relay.OwnStorage());
}

}  // namespace
