#include "engine/data_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

#include "engine/memory.h"

namespace {

// This is also what -1 becomes as an unsigned 32-bit length, which the failed-receive case below
// relies on.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

TEST(DataBlock, InitialSizeZeroHoldsNoStorage) {
  CDataBlock block(0);
  EXPECT_EQ(block.GetCapacity(), 0u);
  EXPECT_EQ(block.GetLength(), 0u);
  EXPECT_EQ(block.GetData(), nullptr);
}

TEST(DataBlock, AllocateZeroKeepsStorageContentsAndLength) {
  CDataBlock block(16);
  const std::uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(block.Put(bytes, 3, 0));
  std::uint8_t* before = block.GetData();
  // Zero here means that nothing was allocated; a call refused by a lock returns the same value,
  // as a later test shows.
  EXPECT_EQ(block.Allocate(0, 0), 0u);
  EXPECT_EQ(block.GetData(), before);
  EXPECT_EQ(block.GetLength(), 3u);
  EXPECT_EQ(std::memcmp(block.GetData(), bytes, 3), 0);
}

TEST(DataBlock, AllocateReplacesStorageAndEmptiesTheBlock) {
  CDataBlock block(1280);
  ASSERT_TRUE(block.Put(nullptr, 100, 0));
  EXPECT_EQ(block.Allocate(65536, 0), 65536u);
  EXPECT_EQ(block.GetCapacity(), 65536u);
  EXPECT_EQ(block.GetLength(), 0u);
  EXPECT_EQ(block.m_nStart, 0u);
}

struct PutCase {
  const char* name;
  std::uint32_t endBefore;  // set with the set-length form first
  bool append;              // append form (a source) or set-length form (no source)
  std::uint32_t length;
  bool done;
  std::uint32_t endAfter;
};
void PrintTo(const PutCase& c, std::ostream* os) { *os << c.name; }

// Each case runs on 64 bytes. Setting the length replaces the end, while appending adds to it: 10
// + 5 gives 15. In the wrapping case 10 + (kMax - 5) comes to 4 in 32 bits, which would seem to
// fit, so a plain check of the sum is not enough.
class PutTest : public ::testing::TestWithParam<PutCase> {};

TEST_P(PutTest, HonoursTheCapacity) {
  const PutCase& c = GetParam();
  CDataBlock block(64);
  ASSERT_TRUE(block.Put(nullptr, c.endBefore, 0));
  std::array<std::uint8_t, 65> source{};
  source.fill(0xAB);
  EXPECT_EQ(block.Put(c.append ? source.data() : nullptr, c.length, 0), c.done);
  EXPECT_EQ(block.m_nEnd, c.endAfter);
  // Appending nothing at capacity must skip this check, since index 64 lies outside the storage.
  if (c.append && c.done && c.length > 0) {
    EXPECT_EQ(block.m_pData[c.endBefore], 0xAB);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PutTest,
    ::testing::Values(PutCase{"SetLengthToCapacity", 0, false, 64, true, 64},
                      PutCase{"SetLengthPastCapacity", 10, false, 65, false, 10},
                      PutCase{"SetLengthOfAFailedReceive", 10, false, kMax, false, 10},
                      PutCase{"SetLengthZeroEmpties", 10, false, 0, true, 0},
                      PutCase{"AppendBehindValidBytes", 10, true, 5, true, 15},
                      PutCase{"AppendNothingAtCapacity", 64, true, 0, true, 64},
                      PutCase{"AppendOneAtCapacity", 64, true, 1, false, 64},
                      PutCase{"AppendThatWouldWrap", 10, true, kMax - 5, false, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataBlock, SourceEqualToStorageSetsTheLength) {
  CDataBlock block(32);
  EXPECT_TRUE(block.Put(block.m_pData, 20, 0));
  EXPECT_EQ(block.GetLength(), 20u);
}

TEST(DataBlock, SourceEqualToFirstValidByteAppendsWhenStartMoved) {
  CDataBlock block(32);
  ASSERT_TRUE(block.Put(nullptr, 8, 0));
  block.m_nStart = 4;
  // With the start at 4, GetData is m_pData + 4 and no longer the storage pointer itself, so this
  // appends: the end goes from 8 to 12.
  EXPECT_TRUE(block.Put(block.GetData(), 4, 0));
  EXPECT_EQ(block.m_nEnd, 12u);
}

// Appending the block's own bytes longer than they are: source and destination overlap, and the
// bytes copied are the ones that were there before the copy.
TEST(DataBlock, AppendOfOverlappingOwnBytesCopiesThemAsTheyWere) {
  CDataBlock block(32);
  for (std::uint8_t i = 0; i < 32; ++i) block.m_pData[i] = i;
  ASSERT_TRUE(block.Put(nullptr, 4, 0));
  block.m_nStart = 2;
  // Reads offsets 2 to 7 and writes 4 to 9. A plain forward byte copy would read back what it had
  // just written and repeat 2, 3 instead of going on to 4, 5, 6, 7.
  ASSERT_TRUE(block.Put(block.GetData(), 6, 0));
  const std::array<std::uint8_t, 10> expected = {0, 1, 2, 3, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(std::memcmp(block.m_pData, expected.data(), expected.size()), 0);
  EXPECT_EQ(block.m_nEnd, 10u);
}

TEST(DataBlock, SetLengthNeverPutsTheEndBeforeAMovedStart) {
  CDataBlock block(32);
  ASSERT_TRUE(block.Put(nullptr, 8, 0));
  block.m_nStart = 4;
  // An end of 3 would lie before the start of 4, so the call is refused and the length stays 8 - 4
  // = 4.
  EXPECT_FALSE(block.Put(nullptr, 3, 0));
  EXPECT_EQ(block.GetLength(), 4u);
}

// Key 0 does not match owner 7, so both forms of Put and Allocate are refused without changing the
// block; key 7 gets through. Free takes no key and leaves locked storage in place.
TEST(DataBlock, ForeignLockRefusesKeyZeroAndHoldsTheStorage) {
  CDataBlock block(32);
  ASSERT_TRUE(block.Put(nullptr, 5, 0));
  block.m_bLock = CDataBlock::kLocked;
  block.m_nOwner = 7;
  std::uint8_t* storage = block.m_pData;
  const std::uint8_t byte = 1;
  EXPECT_FALSE(block.Put(nullptr, 9, 0));
  EXPECT_FALSE(block.Put(&byte, 1, 0));
  EXPECT_EQ(block.Allocate(64, 0), 0u);
  EXPECT_EQ(block.GetLength(), 5u);
  EXPECT_TRUE(block.Put(nullptr, 9, 7));
  EXPECT_EQ(block.GetLength(), 9u);
  block.Free();
  EXPECT_EQ(block.m_pData, storage);
  // The destructor unlocks and releases it all the same (ASan reports a leak otherwise).
}

// Key 0 equals owner 0, so Put works despite the lock, but Free looks at the lock alone and keeps
// the storage.
TEST(DataBlock, LockWithOwnerZeroPassesKeyZeroButHoldsFree) {
  CDataBlock block(32);
  block.m_bLock = CDataBlock::kLocked;
  EXPECT_TRUE(block.Put(nullptr, 9, 0));
  std::uint8_t* storage = block.m_pData;
  block.Free();
  EXPECT_EQ(block.m_pData, storage);
  block.m_bLock = 0;
}

TEST(DataBlock, LockByteOtherThanFFCountsAsUnlocked) {
  CDataBlock block(32);
  // With owner 7 and key 0 a real lock would refuse both calls below, so their success shows that
  // 0xFE does not lock.
  block.m_bLock = 0xFE;
  block.m_nOwner = 7;
  EXPECT_TRUE(block.Put(nullptr, 9, 0));
  EXPECT_EQ(block.Allocate(64, 0), 64u);
}

class OutOfMemory : public ::testing::Test {
 protected:
  // The hook is global and would make allocations in later tests fail too; TearDown also runs when
  // an assertion ends the test early.
  void TearDown() override { qv::testing::SetAllocationHook(nullptr); }
  static void RunOut() {
    qv::testing::SetAllocationHook([](std::uint32_t) { return false; });
  }
};

TEST_F(OutOfMemory, AllocateRaisesAfterReleasingTheOldStorage) {
  CDataBlock block(1280);
  ASSERT_TRUE(block.Put(nullptr, 100, 0));
  // Called only now, so that the block's own first allocation succeeds.
  RunOut();
  EXPECT_THROW(block.Allocate(65536, 0), CMemoryException);
  EXPECT_EQ(block.m_pData, nullptr);
  // The capacity keeps its old value although the storage is gone, so after this exception a
  // nonzero capacity does not prove that there is storage.
  EXPECT_EQ(block.m_nCapacity, 1280u);
}

TEST_F(OutOfMemory, ConstructorRaises) {
  RunOut();
  EXPECT_THROW(CDataBlock block(1280), CMemoryException);
}

TEST(DataBlock, AllocatorHandsOutRealMemoryOfTheSizeAsked) {
  CDataBlock block(65536);
  // Writing each byte up to index 65535 makes a memory checker report an allocation shorter than
  // the capacity claims.
  std::memset(block.GetData(), 0x5A, block.GetCapacity());
  EXPECT_EQ(block.GetData()[65535], 0x5A);
}

}  // namespace
