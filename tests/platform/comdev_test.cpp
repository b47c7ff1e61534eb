// The COM device through the platform's device naming, on a pseudo-terminal standing in for the
// line.
#include "platform/comdev.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/product.h"
#include "tests/support/platform.h"
#include "tests/support/pty.h"
#include "words/com_port.h"

namespace {

using qv::comdev::Device;
using qv::product::kDeviceMap;
using qv::test::DeviceMap;
using qv::test::Pty;

// The detail line the programs show under "Can't open COM port.".
std::string Detail(const Device& device) { return qv::words::ComPortDetail(device.Failure()); }

// COM ports by the program's names, "COMn:": below 10, and from 10 on, which Windows opens only by
// their names in its device namespace.
class ComDeviceNumbered : public ::testing::TestWithParam<unsigned> {};

TEST_P(ComDeviceNumbered, BytesArriveUnchangedOnATerminalInItsDefaultMode) {
  Pty pty;
  DeviceMap map(GetParam(), pty.DevicePath());
  const std::vector<std::uint8_t> bytes = {'a',  '\n', 'b',  '\r', 0x00,
                                           0xFF, '\r', '\n', 0x03, 0x1A};
  {
    Device device("COM" + std::to_string(GetParam()) + ":", kDeviceMap);
    ASSERT_TRUE(device.IsOpen()) << device.Error() << " " << Detail(device);
    ASSERT_TRUE(device.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  }
  EXPECT_EQ(pty.Read(bytes.size()), bytes);
  EXPECT_TRUE(pty.Drain().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, ComDeviceNumbered, ::testing::Values(3u, 12u),
                         [](const auto& info) { return "com" + std::to_string(info.param); });

TEST(ComDevice, SecondOpenWhileTheFirstHoldsTheLine) {
  Pty pty;
  DeviceMap map(5, pty.DevicePath());
  Device first("COM5:", kDeviceMap);
  ASSERT_TRUE(first.IsOpen());
  Device second("COM5:", kDeviceMap);
  // Windows refuses a second open of a port held exclusively (error 5), but Wine grants it.
  if (qv::test::kPlatform == qv::test::Platform::Windows) {
    EXPECT_TRUE(second.IsOpen());
    return;
  }
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(second.Error(), EBUSY);
}

TEST(ComDevice, PortWithoutADeviceGivesTheSystemCodeAndWords) {
  Device device("COM99:", kDeviceMap);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Error(), qv::test::kNoSuchFile);
  EXPECT_TRUE(Detail(device).starts_with("COM99: ")) << Detail(device);
  EXPECT_NE(Detail(device).find(": " + qv::test::DeviceErrorText(qv::test::kNoSuchFile)),
            std::string::npos)
      << Detail(device);
}

TEST(ComDevice, LineIsFreeAgainAfterClose) {
  Pty pty;
  DeviceMap map(5, pty.DevicePath());
  { Device first("COM5:", kDeviceMap); }
  Device again("COM5:", kDeviceMap);
  EXPECT_TRUE(again.IsOpen()) << again.Error();
}

// A line nobody reads: the write waits, asking between waits whether to go on.
class StalledLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The members are built before SetUp runs, so the device is already open when the line is
    // paused.
    ASSERT_TRUE(device->IsOpen());
    pty.Pause();
  }
  // Writes far more than the line holds; keepGoing answers each time the write waits.
  bool WriteMuch(const std::function<bool(int asked)>& keepGoing) {
    // The count goes up before the question is put, so the first wait asks with 1.
    return device->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                         [&] { return keepGoing(++asked); });
  }

  Pty pty;
  DeviceMap map{6, pty.DevicePath()};
  std::optional<Device> device{std::in_place, "COM6:", kDeviceMap};
  const std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(256 * 1024, 0x5A);
  int asked = 0;
};

TEST_F(StalledLine, WriteWaitsUntilTheLineDrains) {
  EXPECT_TRUE(WriteMuch([this](int n) {
    // The line stays paused for 19 questions and is resumed at the 20th. More waits may follow
    // while it drains, hence "at least 20" below.
    if (n == 20) pty.Resume();
    return true;
  }));
  EXPECT_GE(asked, 20);
  EXPECT_EQ(pty.Read(bytes.size()).size(), bytes.size());
}

TEST_F(StalledLine, AbandonedWriteFailsAndTheLineClosesAtOnce) {
  EXPECT_FALSE(WriteMuch([](int n) { return n < 20; }));
  EXPECT_EQ(asked, 20);
  device.reset();
  Device again("COM6:", kDeviceMap);
  EXPECT_TRUE(again.IsOpen()) << again.Error();
}

class WriteSeam : public ::testing::Test {
 protected:
  // Takes the observer out even when an assertion ended the test early, so that it doesn't see the
  // writes of later tests.
  void TearDown() override { qv::comdev::testing::SetWriteObserver(nullptr); }
  static inline std::vector<std::uint32_t> s_lengths;
  static inline bool s_failNext = false;
  static bool Observe(const std::uint8_t*, std::uint32_t length) {
    s_lengths.push_back(length);
    // Reads the flag and clears it in one step, so one request fails one write and the next
    // succeeds.
    return !std::exchange(s_failNext, false);
  }
};

TEST_F(WriteSeam, SeesEmptyWritesAndCanFailOne) {
  Pty pty;
  DeviceMap map(6, pty.DevicePath());
  Device device("COM6:", kDeviceMap);
  ASSERT_TRUE(device.IsOpen());
  qv::comdev::testing::SetWriteObserver(&Observe);
  const std::uint8_t bytes[] = {1, 2, 3};
  EXPECT_TRUE(device.Write(bytes, 0));
  s_failNext = true;
  EXPECT_FALSE(device.Write(bytes, 3));
  EXPECT_TRUE(device.Write(bytes, 3));
  EXPECT_EQ(s_lengths, (std::vector<std::uint32_t>{0, 3, 3}));
  EXPECT_EQ(pty.Read(3), std::vector<std::uint8_t>(bytes, bytes + 3));
}

}  // namespace
