#include "platform/comdev.h"

#include <termios.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/pty.h"

namespace {

using qv::comdev::Device;
using qv::test::DeviceMap;
using qv::test::Pty;

termios SettingsOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  termios settings{};
  ::tcgetattr(fd, &settings);
  ::close(fd);
  return settings;
}

TEST(ComDevice, BytesArriveUnchangedOnATerminalInItsDefaultMode) {
  Pty pty;
  DeviceMap map(3, pty.DevicePath());
  const std::vector<std::uint8_t> bytes = {'a', '\n', 'b', '\r', 0x00, 0xFF, '\r', '\n', 0x03, 0x1A};
  {
    Device device("COM3:");
    ASSERT_TRUE(device.IsOpen()) << device.Error();
    ASSERT_TRUE(device.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  }
  EXPECT_EQ(pty.Read(bytes.size()), bytes);
  EXPECT_TRUE(pty.Drain().empty());
}

TEST(ComDevice, LineSettingsAreRestoredOnClose) {
  Pty pty;
  DeviceMap map(4, pty.DevicePath());
  const termios before = SettingsOf(pty.DevicePath());
  {
    Device device("COM4:");
    ASSERT_TRUE(device.IsOpen());
    const termios during = SettingsOf(pty.DevicePath());
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));
    EXPECT_EQ(during.c_cflag, before.c_cflag);
  }
  const termios after = SettingsOf(pty.DevicePath());
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(ComDevice, SecondOpenIsRefusedWhileTheFirstHoldsTheLine) {
  Pty pty;
  DeviceMap map(5, pty.DevicePath());
  Device first("COM5:");
  ASSERT_TRUE(first.IsOpen());
  Device second("COM5:");
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(second.Error(), EBUSY);
}

TEST(ComDevice, LineIsFreeAgainAfterClose) {
  Pty pty;
  DeviceMap map(5, pty.DevicePath());
  { Device first("COM5:"); }
  Device again("COM5:");
  EXPECT_TRUE(again.IsOpen()) << again.Error();
}

struct ErrorCase {
  const char* name;
  const char* device;
  int error;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }


class OpenError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OpenError, ReportsTheSystemCode) {
  // COM7 maps to a regular file, COM8 to a directory, COM9 to a missing file.
  char pattern[] = "/tmp/qv-dev-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::ofstream(dir + "/plain") << "x";
  DeviceMap map(7, dir + "/plain");
  std::filesystem::create_symlink(dir, map.Root() + "/quorvellin/dosdevices/com8");
  std::filesystem::create_symlink(dir + "/missing", map.Root() + "/quorvellin/dosdevices/com9");
  Device device(GetParam().device);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Error(), GetParam().error);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, OpenError,
    ::testing::Values(ErrorCase{"RegularFile", "COM7:", ENODEV},
                      ErrorCase{"Directory", "COM8:", ENODEV},
                      ErrorCase{"DanglingMapEntry", "COM9:", ENOENT},
                      ErrorCase{"ComZero", "COM0:", ENOENT},
                      ErrorCase{"NegativeNumber", "COM-1:", ENOENT},
                      ErrorCase{"UnmappedPortMissing", "COM999:", ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceMapLookup, FallsBackToTheSerialPortOneBelowTheNumber) {
  Pty pty;
  DeviceMap map(3, pty.DevicePath());
  EXPECT_EQ(qv::comdev::ResolveDevicePath("COM3:"), map.Root() + "/quorvellin/dosdevices/com3");
  EXPECT_EQ(qv::comdev::ResolveDevicePath("COM2:"), "/dev/ttyS1");
  EXPECT_EQ(qv::comdev::ResolveDevicePath("COM0:"), "");
}

class WriteSeam : public ::testing::Test {
 protected:
  void TearDown() override { qv::comdev::testing::SetWriteObserver(nullptr); }
  static inline std::vector<std::uint32_t> s_lengths;
  static inline bool s_failNext = false;
  static bool Observe(const std::uint8_t*, std::uint32_t length) {
    s_lengths.push_back(length);
    return !std::exchange(s_failNext, false);
  }
};

TEST_F(WriteSeam, SeesEmptyWritesAndCanFailOne) {
  Pty pty;
  DeviceMap map(6, pty.DevicePath());
  Device device("COM6:");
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
