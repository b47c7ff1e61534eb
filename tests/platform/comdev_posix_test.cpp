// The COM device on POSIX terminals: the line's settings, the device map, the program ending
// while it holds lines.
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/product.h"
#include "platform/com_names.h"
#include "platform/comdev.h"
#include "tests/support/child_process.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "words/com_port.h"

namespace {

using qv::comdev::Device;
using qv::product::kDeviceMap;
using qv::test::DeviceMap;
using qv::test::Pty;
using qv::test::TempDir;

// The detail line the programs show under "Can't open COM port.".
std::string Detail(const Device& device) { return qv::words::ComPortDetail(device.Failure()); }

// Reads the settings through a descriptor of its own. O_NOCTTY keeps the terminal from becoming
// the test's controlling one, and O_NONBLOCK keeps the open from waiting for a carrier.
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
    Device device("COM4:", kDeviceMap);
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

TEST(ComDevice, LineAnotherProgramMadeExclusiveIsBusyAndStaysExclusive) {
  Pty pty;
  DeviceMap map(4, pty.DevicePath());
  pty.MakeExclusive();
  Device device("COM4:", kDeviceMap);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Error(), EBUSY);
  EXPECT_EQ(pty.Exclusive(), true) << "the holder's flag is left alone";
}

// A line that hangs up shows without a write; one that merely lives, or a device that is no line,
// never does, or the relay's wait would not rest on it.
struct HangUpCase {
  const char* name;
  bool line;          // a pseudo-terminal, or /dev/null
  bool farEndCloses;  // the pseudo-terminal's far end goes away while the device is open
  bool hungUp;
};
void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }

class LineHangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(LineHangUp, ShowsWithoutAWrite) {
  const HangUpCase& c = GetParam();
  auto pty = std::make_unique<Pty>();
  Device device(c.line ? pty->DevicePath() : "/dev/null", kDeviceMap);
  ASSERT_TRUE(device.IsOpen()) << Detail(device);
  EXPECT_GE(device.HangUpHandle(), 0);
  if (c.farEndCloses) pty.reset();
  EXPECT_EQ(device.HungUp(), c.hungUp);
  device.Close();
  EXPECT_FALSE(device.HungUp());
  EXPECT_EQ(device.HangUpHandle(), -1);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineHangUp,
                         ::testing::Values(HangUpCase{"LiveLine", true, false, false},
                                           HangUpCase{"FarEndClosed", true, true, true},
                                           HangUpCase{"NoLine", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write of no bytes is a write all the same: it passes on a live line and fails, as a line gone,
// on one whose far end went away, as the write of a datagram does.
struct WriteCase {
  const char* name;
  bool farEndCloses;
  std::uint32_t length;
  bool sent;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteOnLine : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteOnLine, FailsOnlyWhenTheLineIsGone) {
  const WriteCase& c = GetParam();
  auto pty = std::make_unique<Pty>();
  Device device(pty->DevicePath(), kDeviceMap);
  ASSERT_TRUE(device.IsOpen()) << Detail(device);
  if (c.farEndCloses) pty.reset();
  const std::uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(device.Write(bytes, c.length), c.sent);
  EXPECT_EQ(device.LineGone(), !c.sent);
}

INSTANTIATE_TEST_SUITE_P(Lines, WriteOnLine,
                         ::testing::Values(WriteCase{"NoBytesOnALiveLine", false, 0, true},
                                           WriteCase{"BytesOnALiveLine", false, 3, true},
                                           WriteCase{"NoBytesOnAGoneLine", true, 0, false},
                                           WriteCase{"BytesOnAGoneLine", true, 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  const char* device;
  int error;
};
// GoogleTest finds this by the parameter's type and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class OpenError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OpenError, ReportsTheSystemCode) {
  // COM7 maps to a regular file, COM8 to a directory, COM9 to a missing file.
  const TempDir folder("qv-dev-");
  const std::string dir = folder.Path().string();
  std::ofstream(dir + "/plain") << "x";
  DeviceMap map(7, dir + "/plain");
  std::filesystem::create_symlink(dir, map.Root() + "/quorvellin/dosdevices/com8");
  std::filesystem::create_symlink(dir + "/missing", map.Root() + "/quorvellin/dosdevices/com9");
  Device device(GetParam().device, kDeviceMap);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Devices, OpenError,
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
  EXPECT_EQ(qv::comdev::ResolveDevice("COM3:", kDeviceMap).path,
            map.Root() + "/quorvellin/dosdevices/com3");
  EXPECT_EQ(qv::comdev::ResolveDevice("COM2:", kDeviceMap).path, "/dev/ttyS1");
  EXPECT_EQ(qv::comdev::ResolveDevice("COM0:", kDeviceMap).error, ENOENT);
}

// A map that exists but cannot be looked into is reported with its error, never passed over for
// /dev/ttyS<N-1>; only a missing entry falls back.
struct MapCase {
  const char* name;
  // Lays out a broken map under the configuration folder root, and returns the configuration
  // folder to use.
  std::string (*arrange)(const std::string& root);
  int error;
  // The system's text for error, expected at the very end of the detail line, so no advice may
  // follow it.
  const char* detailEnd;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class DeviceMapError : public ::testing::TestWithParam<MapCase> {};

TEST_P(DeviceMapError, IsTheErrorShown) {
  DeviceMap map(1, "/dev/null");
  std::filesystem::remove_all(map.Root() + "/quorvellin");
  const std::string config = GetParam().arrange(map.Root());
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  Device device("COM2:", kDeviceMap);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Error(), GetParam().error);
  EXPECT_TRUE(Detail(device).starts_with("COM2: " + config + "/quorvellin/dosdevices/com2: "))
      << Detail(device);
  EXPECT_TRUE(Detail(device).ends_with(GetParam().detailEnd)) << Detail(device);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, DeviceMapError,
    ::testing::Values(MapCase{"MapIsAFile",
                              [](const std::string& root) {
                                std::filesystem::create_directories(root + "/quorvellin");
                                std::ofstream(root + "/quorvellin/dosdevices") << "x";
                                return root;
                              },
                              ENOTDIR, "Not a directory"},
                      MapCase{"MapIsALoop",
                              [](const std::string& root) {
                                std::filesystem::create_directories(root + "/quorvellin");
                                std::filesystem::create_symlink("dosdevices",
                                                                root + "/quorvellin/dosdevices");
                                return root;
                              },
                              ELOOP, "Too many levels of symbolic links"},
                      MapCase{"MapPathTooLong",
                              [](const std::string& root) {
                                return root + "/" + std::string(5000, 'x');
                              },
                              ENAMETOOLONG, "File name too long"}),
    [](const auto& info) { return std::string(info.param.name); });

// The detail line under "Can't open COM port." says what to do where the program can tell.
struct Scene {
  // Members go in reverse order: holder closes its port first, while the map and the terminal
  // behind it still exist.
  Pty pty;
  DeviceMap map{1, "/dev/null"};
  std::optional<Device> holder;  // another program's hold on a port
  std::string Map() const { return map.Root() + "/quorvellin/dosdevices"; }
};

// arrange is a plain function pointer, so the lambdas below capture nothing and reach the map, the
// terminal and the holder through the scene they are given.
struct AdviceCase {
  const char* name;
  const char* port;
  // Sets the scene up (the device map, the environment) and returns the detail line expected.
  std::string (*arrange)(Scene& scene);
  bool asOtherUser;  // opened by a user who is neither root nor in the device's group
};
void PrintTo(const AdviceCase& c, std::ostream* os) { *os << c.name; }

// The detail of an open by an unprivileged user, who gets the system's own refusal: in a child
// process that gives up root.
std::string DetailAsOtherUser(const char* port) {
  return qv::test::RunForked([port](int output) {
           if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
             return 3;
           }
           const std::string detail = Detail(Device(port, kDeviceMap));
           return ::write(output, detail.data(), detail.size()) < 0 ? 4 : 0;
         })
      .output;
}

// Keeps HOME across each test, because the case with the tilde points it at the temporary map
// folder.
class DetailAdvice : public ::testing::TestWithParam<AdviceCase> {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) m_home = home;
  }
  void TearDown() override {
    if (m_home) ::setenv("HOME", m_home->c_str(), 1);
  }

 private:
  std::optional<std::string> m_home;
};

TEST_P(DetailAdvice, SaysWhatToDo) {
  if (GetParam().asOtherUser && ::geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
  Scene scene;
  const std::string expected = GetParam().arrange(scene);
  if (GetParam().asOtherUser) {
    EXPECT_EQ(DetailAsOtherUser(GetParam().port), expected);
    return;
  }
  Device device(GetParam().port, kDeviceMap);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(Detail(device), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DetailAdvice,
    ::testing::Values(
        AdviceCase{"UnmappedNumberNamesTheMapEntry", "COM999:",
                   [](Scene& scene) {
                     return "COM999: /dev/ttyS998: No such file or directory. To use another "
                            "device: ln -s /dev/ttyUSB0 " +
                            scene.Map() + "/com999";
                   },
                   false},
        AdviceCase{"MapUnderHomeIsWrittenWithATilde", "COM999:",
                   [](Scene& scene) {
                     ::setenv("HOME", scene.map.Root().c_str(), 1);
                     ::setenv("XDG_CONFIG_HOME", (scene.map.Root() + "/.config").c_str(), 1);
                     std::filesystem::create_directories(scene.map.Root() +
                                                         "/.config/quorvellin/dosdevices");
                     return std::string(
                         "COM999: /dev/ttyS998: No such file or directory. To use "
                         "another device: ln -s /dev/ttyUSB0 "
                         "~/.config/quorvellin/dosdevices/com999");
                   },
                   false},
        AdviceCase{"MissingMapFolderIsMadeFirst", "COM999:",
                   [](Scene& scene) {
                     std::filesystem::remove_all(scene.map.Root() + "/quorvellin");
                     return "COM999: /dev/ttyS998: No such file or directory. To use another "
                            "device: mkdir -p " +
                            scene.Map() + " && ln -s /dev/ttyUSB0 " + scene.Map() + "/com999";
                   },
                   false},
        AdviceCase{"DanglingMapEntryAsksForTheDevice", "COM9:",
                   [](Scene& scene) {
                     const std::string target = scene.map.Root() + "/unplugged";
                     std::filesystem::create_symlink(target, scene.Map() + "/com9");
                     return "COM9: " + scene.Map() + "/com9 -> " + target +
                            ": No such file or directory. Plug the device in, or map another: "
                            "ln -sf /dev/ttyUSB0 " +
                            scene.Map() + "/com9";
                   },
                   false},
        AdviceCase{"EntryThatIsNoDeviceNamesNothingMore", "COM8:",
                   [](Scene& scene) {
                     std::filesystem::create_symlink(scene.map.Root(), scene.Map() + "/com8");
                     return "COM8: " + scene.Map() + "/com8 -> " + scene.map.Root() +
                            ": No such device";
                   },
                   false},
        AdviceCase{"HeldPortSaysAnotherProgramHoldsIt", "COM5:",
                   [](Scene& scene) {
                     std::filesystem::create_symlink(scene.pty.DevicePath(), scene.Map() + "/com5");
                     scene.holder.emplace("COM5:", kDeviceMap);
                     return "COM5: " + scene.Map() + "/com5 -> " + scene.pty.DevicePath() +
                            ": Device or resource busy. Another program holds the port (fuser -v " +
                            scene.Map() + "/com5 names it)";
                   },
                   false},
        // Root's open passes TIOCEXCL, so the flag itself is asked.
        AdviceCase{"ExclusiveLineSaysAnotherProgramHoldsIt", "COM5:",
                   [](Scene& scene) {
                     std::filesystem::create_symlink(scene.pty.DevicePath(), scene.Map() + "/com5");
                     scene.pty.MakeExclusive();
                     return "COM5: " + scene.Map() + "/com5 -> " + scene.pty.DevicePath() +
                            ": Device or resource busy. Another program holds the port (fuser -v " +
                            scene.Map() + "/com5 names it)";
                   },
                   false},
        AdviceCase{"DeniedDeviceNamesItsGroup", "COM6:",
                   [](Scene& scene) {
                     // A serial device as Debian has it: root's, for the dialout group.
                     const group* dialout = ::getgrnam("dialout");
                     if (dialout == nullptr) return std::string("no dialout group");
                     if (::chown(scene.pty.DevicePath().c_str(), 0, dialout->gr_gid) != 0 ||
                         ::chmod(scene.pty.DevicePath().c_str(), 0660) != 0) {
                       return std::string("the device's owner could not be set");
                     }
                     std::filesystem::permissions(
                         scene.map.Root(),
                         std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                         std::filesystem::perm_options::add);
                     std::filesystem::create_symlink(scene.pty.DevicePath(), scene.Map() + "/com6");
                     return "COM6: " + scene.Map() + "/com6 -> " + scene.pty.DevicePath() +
                            ": Permission denied. Add yourself to the dialout group: sudo adduser "
                            "$USER dialout, then log in again";
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// Where COM9 leads when the map has no entry for it: only a map that does not exist at all, or
// a real folder without the entry, falls back to the serial port; a folder on the way that is a
// link to nothing is the error, reported on that link.
struct MapFolderCase {
  const char* name;
  // For link and remove, a null pointer leaves the folders alone, while an empty string means the
  // configuration folder itself.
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
  const qv::comdev::Resolved resolved = qv::comdev::ResolveDevice("COM9:", kDeviceMap);
  if (c.fallsBack) {
    EXPECT_EQ(resolved.path, "/dev/ttyS8");
    EXPECT_EQ(resolved.error, 0);
    return;
  }
  EXPECT_EQ(resolved.path, "");
  EXPECT_EQ(resolved.error, ENOENT);
  EXPECT_EQ(Detail(Device("COM9:", kDeviceMap)),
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

// However the program ends while it holds its lines (a signal that would dump core or only end
// it, abort(), exit() called by a converter), every line gets its own settings back and loses its
// exclusive flag. Run in a child process that holds two lines.
enum class WayOut { Signal, Exit };
struct EndCase {
  const char* name;
  WayOut way;
  // 0 when the way out is Exit, where no signal is involved.
  int signal;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// Whether the terminal refuses other opens (TIOCEXCL); root may open it anyway and ask.
bool Exclusive(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  // An unprivileged open of an exclusive terminal fails with EBUSY, which already answers the
  // question; other failures count as not exclusive. If the open succeeds, the flag is read with
  // TIOCGEXCL.
  if (fd < 0) return errno == EBUSY;
  int exclusive = 0;
  ::ioctl(fd, TIOCGEXCL, &exclusive);
  ::close(fd);
  return exclusive != 0;
}

class EndWhileHolding : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndWhileHolding, RestoresEveryLine) {
  const EndCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer handles these itself, and the program leaves its handler in place.
  if (c.signal == SIGSEGV || c.signal == SIGBUS || c.signal == SIGFPE) GTEST_SKIP();
#endif
  Pty first;
  Pty second;
  DeviceMap map(4, first.DevicePath());
  std::filesystem::create_symlink(second.DevicePath(), map.Root() + "/quorvellin/dosdevices/com5");
  const termios before = SettingsOf(first.DevicePath());
  const qv::test::ForkedResult ended = qv::test::RunForked([&c, &first, &second](int) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    Device one("COM4:", kDeviceMap);
    Device two("COM5:", kDeviceMap);
    if (!one.IsOpen() || !two.IsOpen()) return 3;
    if (!Exclusive(first.DevicePath()) || !Exclusive(second.DevicePath())) return 5;
    if (c.way == WayOut::Exit) std::exit(7);
    if (c.signal == SIGABRT) std::abort();
    ::raise(c.signal);
    return 4;
  });
  ASSERT_FALSE(ended.timedOut);
  const int status = ended.status;
  if (c.way == WayOut::Exit) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
  }
  for (const Pty* pty : {&first, &second}) {
    const termios after = SettingsOf(pty->DevicePath());
    EXPECT_EQ(after.c_oflag, before.c_oflag) << pty->DevicePath();
    EXPECT_EQ(after.c_lflag, before.c_lflag) << pty->DevicePath();
    EXPECT_FALSE(Exclusive(pty->DevicePath())) << pty->DevicePath();
  }
}

// sigabbrev_np gives the name without its prefix, such as SEGV for SIGSEGV, which is valid as a
// test name. It has no name for real-time signals and returns null, hence the fallback.
EndCase BySignal(int signal) {
  const char* name = sigabbrev_np(signal);
  return {name != nullptr ? name : "RealTime", WayOut::Signal, signal};
}

INSTANTIATE_TEST_SUITE_P(Ways, EndWhileHolding,
                         ::testing::Values(BySignal(SIGSEGV), BySignal(SIGBUS), BySignal(SIGILL),
                                           BySignal(SIGFPE), BySignal(SIGABRT), BySignal(SIGQUIT),
                                           BySignal(SIGTRAP), BySignal(SIGSYS), BySignal(SIGXCPU),
                                           BySignal(SIGXFSZ), BySignal(SIGTERM), BySignal(SIGUSR1),
                                           BySignal(SIGUSR2), BySignal(SIGALRM),
                                           BySignal(SIGVTALRM), BySignal(SIGPROF),
                                           BySignal(SIGRTMIN), EndCase{"Exit", WayOut::Exit, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
