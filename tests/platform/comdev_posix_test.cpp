// The COM device on POSIX terminals: the line's settings, the device map, a crash while the line
// is held.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/comdev.h"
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
  EXPECT_EQ(qv::comdev::ResolveDevice("COM3:").path, map.Root() + "/quorvellin/dosdevices/com3");
  EXPECT_EQ(qv::comdev::ResolveDevice("COM2:").path, "/dev/ttyS1");
  EXPECT_EQ(qv::comdev::ResolveDevice("COM0:").error, ENOENT);
}

// A map that exists but cannot be looked into is reported with its error, never passed over for
// /dev/ttyS<N-1>; only a missing entry falls back.
struct MapCase {
  const char* name;
  // Lays out a broken map under the configuration folder root, and returns the configuration
  // folder to use.
  std::string (*arrange)(const std::string& root);
  int error;
  const char* detailEnd;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class DeviceMapError : public ::testing::TestWithParam<MapCase> {};

TEST_P(DeviceMapError, IsTheErrorShown) {
  DeviceMap map(1, "/dev/null");
  std::filesystem::remove_all(map.Root() + "/quorvellin");
  const std::string config = GetParam().arrange(map.Root());
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  Device device("COM2:");
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Error(), GetParam().error);
  EXPECT_TRUE(device.Detail().starts_with("COM2: " + config + "/quorvellin/dosdevices/com2: "))
      << device.Detail();
  EXPECT_TRUE(device.Detail().ends_with(GetParam().detailEnd)) << device.Detail();
}

INSTANTIATE_TEST_SUITE_P(
    Maps, DeviceMapError,
    ::testing::Values(
        MapCase{"MapIsAFile",
                [](const std::string& root) {
                  std::filesystem::create_directories(root + "/quorvellin");
                  std::ofstream(root + "/quorvellin/dosdevices") << "x";
                  return root;
                },
                ENOTDIR, "Not a directory"},
        MapCase{"MapIsALoop",
                [](const std::string& root) {
                  std::filesystem::create_directories(root + "/quorvellin");
                  std::filesystem::create_symlink("dosdevices", root + "/quorvellin/dosdevices");
                  return root;
                },
                ELOOP, "Too many levels of symbolic links"},
        MapCase{"MapPathTooLong",
                [](const std::string& root) { return root + "/" + std::string(5000, 'x'); },
                ENAMETOOLONG, "File name too long"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceMapError, UnmappedPortNamesItsDeviceAndTheReason) {
  DeviceMap map(1, "/dev/null");
  Device device("COM999:");
  EXPECT_EQ(device.Detail(), "COM999: /dev/ttyS998: No such file or directory");
}

// Where COM9 leads when the map has no entry for it: only a map that does not exist at all, or
// a real folder without the entry, falls back to the serial port; a folder on the way that is a
// link to nothing is the error, reported on that link.
struct MapFolderCase {
  const char* name;
  const char* link;    // under the configuration folder, made a link to a missing folder
  const char* remove;  // under the configuration folder, removed
  bool fallsBack;
};
void PrintTo(const MapFolderCase& c, std::ostream* os) { *os << c.name; }

class MapFolder : public ::testing::TestWithParam<MapFolderCase> {};

TEST_P(MapFolder, LeadsToTheSerialPortOnlyWithoutAMap) {
  const MapFolderCase& c = GetParam();
  DeviceMap map(1, "/dev/null");
  const std::string config = map.Root() + "/config";
  std::filesystem::create_directory(config);
  std::filesystem::rename(map.Root() + "/quorvellin", config + "/quorvellin");
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const auto under = [&config](std::string_view folder) {
    return folder.empty() ? config : config + "/" + std::string(folder);
  };
  if (c.remove != nullptr) std::filesystem::remove_all(under(c.remove));
  const std::string link = c.link == nullptr ? "" : under(c.link);
  if (c.link != nullptr) {
    std::filesystem::remove_all(link);
    std::filesystem::create_symlink(map.Root() + "/gone", link);
  }
  const qv::comdev::Resolved resolved = qv::comdev::ResolveDevice("COM9:");
  if (c.fallsBack) {
    EXPECT_EQ(resolved.path, "/dev/ttyS8");
    EXPECT_EQ(resolved.error, 0);
    return;
  }
  EXPECT_EQ(resolved.path, "");
  EXPECT_EQ(resolved.error, ENOENT);
  EXPECT_EQ(Device("COM9:").Detail(),
            "COM9: " + link + " -> " + map.Root() + "/gone: No such file or directory");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, MapFolder,
    ::testing::Values(MapFolderCase{"NoEntryInTheMap", nullptr, nullptr, true},
                      MapFolderCase{"NoMap", nullptr, "quorvellin/dosdevices", true},
                      MapFolderCase{"NoProgramFolder", nullptr, "quorvellin", true},
                      MapFolderCase{"NoConfigurationFolder", nullptr, "", true},
                      MapFolderCase{"MapIsADanglingLink", "quorvellin/dosdevices", nullptr, false},
                      MapFolderCase{"ProgramFolderIsADanglingLink", "quorvellin", nullptr, false},
                      MapFolderCase{"ConfigurationFolderIsADanglingLink", "", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceMapError, HeldPortNamesTheMapEntryAndItsTarget) {
  Pty pty;
  DeviceMap map(5, pty.DevicePath());
  Device first("COM5:");
  Device second("COM5:");
  EXPECT_EQ(second.Detail(), "COM5: " + map.Root() + "/quorvellin/dosdevices/com5 -> " +
                                 pty.DevicePath() + ": Device or resource busy");
}

// A program that dies by a signal while it holds the line (a converter can crash it) still gives
// the line its own settings back.
class CrashWhileHolding : public ::testing::TestWithParam<int> {};

TEST_P(CrashWhileHolding, RestoresTheLineSettings) {
  const int signal = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer handles these itself, and the program leaves its handler in place.
  if (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE) GTEST_SKIP();
#endif
  Pty pty;
  DeviceMap map(4, pty.DevicePath());
  const termios before = SettingsOf(pty.DevicePath());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Device device("COM4:");
    if (!device.IsOpen()) ::_exit(3);
    if (signal == SIGABRT) std::abort();
    ::raise(signal);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signal);
  const termios after = SettingsOf(pty.DevicePath());
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashWhileHolding,
                         ::testing::Values(SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
