// The converter step on datagrams received over loopback: converters written out in the table,
// and real converter libraries for the record left on a converter's own buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>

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

// A converter's entry written out in its row: the lambda, called with the converters' convention.
template <auto kEntry>
int QV_CONVERTER_CALL FormA(CDataBlock* block) {
  return kEntry(block);
}
template <auto kEntry>
int QV_CONVERTER_CALL FormB(std::uint8_t* data, std::uint32_t* length, std::uint32_t capacity) {
  return kEntry(data, length, capacity);
}

// What goes out for a datagram whose record the converter left unusable: nothing.
std::optional<Bytes> NothingWritten(const Bytes&) { return std::nullopt; }

// A converter entry that points the record at size bytes of data, offset bytes from the storage's
// start, or from its end with kFromEnd.
template <std::ptrdiff_t kOffset, std::uint32_t kSize, bool kFromEnd = false>
int QV_CONVERTER_CALL WindowAt(CDataBlock* block) {
  block->m_pData += kOffset + (kFromEnd ? block->m_nCapacity : 0);
  block->m_nCapacity = kSize;
  block->m_nStart = 0;
  block->m_nEnd = kSize;
  return 1;
}

struct StepCase {
  const char* name;
  CreateBlockAFn createBlockA;  // both null: no converter
  CreateBlockBFn createBlockB;
  Expectation expected;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

constexpr std::string_view kTail = "0123456789";

const StepCase kStepCases[] = {
    {"NoConverter", nullptr, nullptr, [](const Bytes& in) -> std::optional<Bytes> { return in; }},
    {"BAppendsTenBytes", nullptr,
     FormB<[](std::uint8_t* data, std::uint32_t* length, std::uint32_t capacity) {
       if (capacity - *length < kTail.size()) return 0;
       std::copy(kTail.begin(), kTail.end(), data + *length);
       *length += static_cast<std::uint32_t>(kTail.size());
       return 1;
     }>,
     [](const Bytes& in) -> std::optional<Bytes> { return Concat(in, kTail); }},
    {"BStoresZeroWritesNothingButWrites", nullptr,
     FormB<[](std::uint8_t*, std::uint32_t* length, std::uint32_t) {
       *length = 0;
       return 1;
     }>,
     [](const Bytes&) -> std::optional<Bytes> { return Bytes{}; }},
    // Overwrites the bytes with '*' and reports one byte more than the room.
    {"BAboveCapacityKeepsReceivedLengthAndNewBytes", nullptr,
     FormB<[](std::uint8_t* data, std::uint32_t* length, std::uint32_t capacity) {
       std::fill(data, data + *length, '*');
       *length = capacity + 1;
       return 1;
     }>,
     [](const Bytes& in) -> std::optional<Bytes> { return Bytes(in.size(), '*'); }},
    // Each entry replaces the datagram with its own letter.
    {"BothEntriesCallsOnlyA", FormA<[](CDataBlock* block) {
       block->m_pData[block->m_nStart] = 'A';
       block->m_nEnd = block->m_nStart + 1;
       return 0;
     }>,
     FormB<[](std::uint8_t* data, std::uint32_t* length, std::uint32_t) {
       data[0] = 'B';
       *length = 1;
       return 0;
     }>,
     [](const Bytes&) -> std::optional<Bytes> { return ToBytes("A"); }},
    {"ALowersEndTo40", FormA<[](CDataBlock* block) {
       block->m_nEnd = 40;
       return 1;
     }>,
     nullptr,
     [](const Bytes& in) -> std::optional<Bytes> { return Bytes(in.begin(), in.begin() + 40); }},
    {"AMovesStartPastHeader", FormA<[](CDataBlock* block) {
       block->m_nStart += 2;
       return 1;
     }>,
     nullptr,
     [](const Bytes& in) -> std::optional<Bytes> { return Bytes(in.begin() + 2, in.end()); }},
    {"AStartAfterEndIsDropped", FormA<[](CDataBlock* block) {
       block->m_nStart = block->m_nEnd + 1;
       return 1;
     }>,
     nullptr, NothingWritten},
    {"AEndPastCapacityIsDropped", FormA<[](CDataBlock* block) {
       block->m_nEnd = block->m_nCapacity + 1;
       return 1;
     }>,
     nullptr, NothingWritten},
    {"ANullDataIsDropped", FormA<[](CDataBlock* block) {
       block->m_pData = nullptr;
       return 1;
     }>,
     nullptr, NothingWritten},
    // Claims one byte more room than the storage has, and uses it.
    {"ACapacityBeyondTheStorageIsDropped", FormA<[](CDataBlock* block) {
       block->m_nCapacity += 1;
       block->m_nEnd = block->m_nCapacity;
       return 1;
     }>,
     nullptr, NothingWritten},
    // Widens the window by 16 bytes on each side of the storage.
    {"AWindowAroundTheStorageIsDropped", FormA<[](CDataBlock* block) {
       block->m_pData -= 16;
       block->m_nCapacity += 32;
       block->m_nStart = 0;
       block->m_nEnd = block->m_nCapacity;
       return 1;
     }>,
     nullptr, NothingWritten},
    // From 16 bytes before the storage over its first 16 bytes.
    {"AWindowRunningIntoTheStorageIsDropped", WindowAt<-16, 32>, nullptr, NothingWritten},
    // Over the storage's last 8 bytes and the 8 behind it.
    {"AWindowRunningPastTheStorageIsDropped", WindowAt<-8, 16, true>, nullptr, NothingWritten},
    // 16 bytes right behind the storage's last byte.
    {"AWindowRightBehindTheStorageIsDropped", WindowAt<0, 16, true>, nullptr, NothingWritten},
    // Drops a two-byte header by moving the storage pointer instead of the start offset, keeping
    // the record wholly inside the storage.
    {"AWindowMovedWhollyInsideIsWritten", FormA<[](CDataBlock* block) {
       block->m_pData += 2;
       block->m_nCapacity -= 2;
       block->m_nEnd -= 2;
       return 1;
     }>,
     nullptr,
     [](const Bytes& in) -> std::optional<Bytes> { return Bytes(in.begin() + 2, in.end()); }},
};

class ConverterStepCase : public ::testing::TestWithParam<StepCase> {};

// Two datagrams in a row: whatever the converter did to the record for the first one, the second
// is received whole into the run's own storage and converted alike.
TEST_P(ConverterStepCase, WritesWhatTheConverterLeft) {
  const StepCase& c = GetParam();
  Relay relay(c.createBlockA, c.createBlockB);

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
