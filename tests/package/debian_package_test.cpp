// The Debian package as a user gets it: made by CPack from this build, installed into this machine
// with dpkg, listed, started, then purged. Installing needs root, as the tests have here and in
// CI; without it, or on a machine where the package is installed already (which stays as it is),
// the tests are skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/guide/guide_commands.h"
#include "tests/support/child_process.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPackage = "quorvellin";
constexpr const char* kProgram = "/usr/bin/Quorvellin";
const fs::path kConverterFolder = "/usr/lib/quorvellin";
const fs::path kConverter = kConverterFolder / "Quorvellin.so";
constexpr const char* kSdk = "/usr/share/doc/quorvellin/sdk";
constexpr const char* kRelay = "/usr/bin/quorvellin-relay";
constexpr const char* kRelayUnit = "/usr/lib/systemd/system/quorvellin-relay@.service";
constexpr const char* kCrlfExample = "/usr/lib/quorvellin/examples/crlf.so";
constexpr const char* kSystemdConfig = "/etc/systemd/system";
constexpr auto kStartTimeout = 20s;

struct Command {
  int exitCode;
  std::string output;
};

Command RunCommand(const std::vector<std::string>& argv) {
  const qv::test::ChildResult result = qv::test::RunChild(argv);
  return {result.exitCode, result.output};
}

// Runs dpkg with the given arguments, its messages to stdout too; while another program holds
// dpkg's lock (apt-get run by someone else), tries again every second, for two minutes at most.
Command Dpkg(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"sh", "-c", "exec dpkg \"$@\" 2>&1", "dpkg"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Command dpkg = RunCommand(argv);
  for (int retry = 0;
       retry < 120 && dpkg.exitCode != 0 && dpkg.output.find("lock") != std::string::npos;
       ++retry) {
    std::this_thread::sleep_for(1s);
    dpkg = RunCommand(argv);
  }
  return dpkg;
}

std::string Field(const std::string& field) {
  return RunCommand({"dpkg-query", "-W", "-f=${" + field + "}", kPackage}).output;
}

bool PackageInstalled() { return Field("Status") == "install ok installed"; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

class DebianPackage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) {
      m_skipReason = "installing a package needs root";
      return;
    }
    if (PackageInstalled()) {
      m_skipReason = std::string(kPackage) + " is installed on this machine already: left alone";
      return;
    }
    m_work = std::make_unique<qv::test::TempDir>();
    const fs::path out = m_work->Path() / "package";
    m_built =
        RunCommand({QV_CPACK, "--config", QV_BUILD_DIR "/CPackConfig.cmake", "-B", out.string()});
    std::error_code noOutput;
    for (const fs::directory_entry& entry : fs::directory_iterator(out, noOutput)) {
      if (entry.path().extension() == ".deb") {
        m_deb = entry.path();
      }
    }
    if (m_deb.empty()) {
      return;
    }
    // From here on the package is ours to remove, even when this process does not live to do it.
    std::ofstream(QV_INSTALL_MARKER) << m_deb.string() << '\n';
    m_installed = Dpkg({"-i", m_deb.string()});
    m_listed = Lines(RunCommand({"dpkg", "-L", kPackage}).output);
    for (const std::string& path : m_listed) {
      if (!fs::is_directory(path)) {
        m_files.push_back(path);
      }
    }
  }

  static void TearDownTestSuite() {
    if (fs::exists(QV_INSTALL_MARKER)) {
      fs::remove(kConverter);
      const Command purged = Dpkg({"--purge", kPackage});
      EXPECT_EQ(purged.exitCode, 0) << purged.output;
      EXPECT_FALSE(PackageInstalled());
      for (const fs::path& path : m_files) {
        EXPECT_FALSE(fs::exists(path)) << path << " outlived the purge";
      }
      EXPECT_FALSE(fs::exists(kConverterFolder)) << kConverterFolder << " outlived the purge";
      fs::remove(QV_INSTALL_MARKER);
    }
    m_work.reset();
  }

  void SetUp() override {
    if (!m_skipReason.empty()) {
      GTEST_SKIP() << m_skipReason;
    }
    ASSERT_FALSE(m_deb.empty()) << "cpack made no .deb:\n" << m_built.output;
    ASSERT_EQ(m_installed.exitCode, 0) << "dpkg -i " << m_deb << ":\n" << m_installed.output;
  }

  static const fs::path& Deb() { return m_deb; }

  static bool Listed(const std::string& path) {
    return std::find(m_listed.begin(), m_listed.end(), path) != m_listed.end();
  }

  // The installed program, started offscreen from an empty folder with an environment of its
  // own: nothing points it at a library or a converter.
  static std::unique_ptr<qv::test::ChildProcess> StartProgram(const qv::test::TempDir& home) {
    return std::make_unique<qv::test::ChildProcess>(
        std::vector<std::string>{kProgram},
        qv::test::ChildOptions()
            .Environment({"QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin",
                          "HOME=" + home.Path().string(),
                          "XDG_RUNTIME_DIR=" + home.Path().string()})
            .WorkingDirectory(home.Path()));
  }

 private:
  static inline std::string m_skipReason;
  static inline std::unique_ptr<qv::test::TempDir> m_work;
  static inline Command m_built{-1, ""};
  static inline fs::path m_deb;
  static inline Command m_installed{-1, ""};
  static inline std::vector<std::string> m_listed;
  static inline std::vector<fs::path> m_files;
};

// What the package puts where; every path is checked in one run, since each suite installs anew.
constexpr const char* kPaths[] = {
    "/usr/bin/Quorvellin",
    "/usr/lib/quorvellin",
    "/usr/share/applications/io.github.quorvellin.quorvellin.desktop",
    "/usr/share/metainfo/io.github.quorvellin.quorvellin.metainfo.xml",
    "/usr/share/icons/hicolor/16x16/apps/quorvellin.png",
    "/usr/share/icons/hicolor/24x24/apps/quorvellin.png",
    "/usr/share/icons/hicolor/32x32/apps/quorvellin.png",
    "/usr/share/icons/hicolor/48x48/apps/quorvellin.png",
    "/usr/share/icons/hicolor/64x64/apps/quorvellin.png",
    "/usr/share/icons/hicolor/128x128/apps/quorvellin.png",
    "/usr/share/icons/hicolor/256x256/apps/quorvellin.png",
    "/usr/share/icons/hicolor/scalable/apps/quorvellin.svg",
    "/usr/share/doc/quorvellin/copyright",
    "/usr/share/doc/quorvellin/changelog.gz",
    "/usr/share/doc/quorvellin/README.md",
    "/usr/share/doc/quorvellin/Quorvellin.html",
    "/usr/share/doc/quorvellin/Quorvellin-context-0x20066.html",
    "/usr/share/doc/quorvellin/Quorvellin-context-0x20064.html",
    "/usr/share/doc/quorvellin/sdk/README.md",
    "/usr/share/doc/quorvellin/sdk/quorvellin_converter.h",
    "/usr/share/doc/quorvellin/sdk/examples/crlf.c",
    "/usr/share/doc/quorvellin/sdk/examples/hex_to_bytes.c",
    "/usr/bin/quorvellin-relay",
    "/usr/lib/systemd/system/quorvellin-relay@.service",
    "/usr/share/doc/quorvellin/examples/relay-example.conf",
    "/usr/share/man/man1/quorvellin-relay.1.gz",
    "/usr/lib/quorvellin/examples/crlf.so",
    "/usr/lib/quorvellin/examples/hex_to_bytes.so",
};

TEST_F(DebianPackage, ListsAndInstallsItsFiles) {
  for (const std::string path : kPaths) {
    EXPECT_TRUE(Listed(path)) << path << " is not in dpkg -L " << kPackage;
    EXPECT_TRUE(fs::exists(path)) << path;
  }
}

// The installed unit as an instance: systemd-analyze finds the installed relay it runs and the
// manual page its documentation names.
TEST_F(DebianPackage, InstalledServiceUnitVerifies) {
  const qv::test::TempDir dir;
  const fs::path instance = dir.Path() / "quorvellin-relay@sign.service";
  fs::copy_file(kRelayUnit, instance);
  const Command verify =
      RunCommand({"sh", "-c", "exec systemd-analyze verify \"$1\" 2>&1", "sh", instance.string()});
  EXPECT_EQ(verify.exitCode, 0) << verify.output;
  EXPECT_EQ(verify.output, "");
}

// Installing starts no relay at boot: that is for the administrator, one instance at a time.
TEST_F(DebianPackage, InstallsTheServiceNotEnabled) {
  std::error_code none;
  for (auto it = fs::recursive_directory_iterator(kSystemdConfig, none);
       it != fs::recursive_directory_iterator(); ++it) {
    EXPECT_EQ(it->path().filename().string().find("quorvellin-relay@"), std::string::npos)
        << it->path();
  }
}

// The program tells the version record's number; the package carries it, or for a tree that is no
// release a snapshot of it that apt tells apart ("1.0.0.1+git20270105.221275a").
TEST_F(DebianPackage, InstalledRelayRunsAndTellsItsVersion) {
  const Command version = RunCommand({kRelay, "--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, std::string("quorvellin-relay ") + QV_RECORD_VERSION + "\n");
}

TEST_F(DebianPackage, VersionIsTheVersionRecordsOrASnapshotOfIt) {
  const std::string version = Field("Version");
  EXPECT_EQ(version, QV_PACKAGE_VERSION);
  EXPECT_TRUE(version == QV_RECORD_VERSION ||
              std::regex_match(version, std::regex(std::string(QV_RECORD_VERSION) +
                                                   R"(\+git20[0-9]{6}\.[0-9a-f]{7,})")))
      << version;
  EXPECT_EQ(RunCommand({"dpkg", "--compare-versions", version, "ge", QV_RECORD_VERSION}).exitCode,
            0);
}

// What Debian asks of a package: lintian finds no error in it (docs/relay.md lists the warnings
// that remain, and why).
TEST_F(DebianPackage, LintianFindsNoError) {
  const Command lintian =
      RunCommand({"sh", "-c", "exec lintian --fail-on error \"$1\" 2>&1", "sh", Deb().string()});
  EXPECT_EQ(lintian.exitCode, 0) << lintian.output;
  EXPECT_EQ(lintian.output.find("E: "), std::string::npos) << lintian.output;
}

// The examples are there built, for a service to name: the relay loads one only when told to.
TEST_F(DebianPackage, InstalledRelayUsesAnExampleConverterOnlyWhenNamed) {
  const qv::test::ChildResult unnamed =
      qv::test::RunChild({kRelay, "--port", "2000", "--device", "/dev/qv-no-such-line"});
  EXPECT_EQ(unnamed.exitCode, 69) << unnamed.errors;
  EXPECT_NE(unnamed.errors.find("no converter\n"), std::string::npos) << unnamed.errors;

  qv::test::Pty pty;
  const std::uint16_t port = qv::test::FreeUdpPort();
  qv::test::ChildProcess relay({kRelay, "--port", std::to_string(port), "--device",
                                pty.DevicePath(), "--converter", kCrlfExample});
  qv::test::UdpSender sender;
  const std::vector<std::uint8_t> line = {'s', 'i', 'g', 'n', '\r', '\n'};
  std::vector<std::uint8_t> read;
  // The first datagrams may come before the relay listens: sent again until one arrives.
  for (int attempt = 0; attempt < 100 && read.empty(); ++attempt) {
    sender.Send(port, std::span(line.data(), 4));
    read = pty.Read(line.size(), 100ms);
  }
  EXPECT_EQ(read, line);
  EXPECT_TRUE(relay.Stop(SIGTERM, 10s));
}

// dpkg-shlibdeps puts each library's package with the lowest version the program needs.
TEST_F(DebianPackage, DependsOnThePackagesOfTheLinkedLibraries) {
  const std::string depends = Field("Depends");
  for (const char* package :
       {"libc6 (>=", "libstdc++6 (>=", "libqt6core6 (>=", "libqt6gui6 (>=", "libqt6widgets6 (>="}) {
    EXPECT_NE(depends.find(package), std::string::npos) << package << " not in: " << depends;
  }
}

TEST_F(DebianPackage, InstalledProgramStartsOffscreen) {
  const qv::test::TempDir home;
  std::unique_ptr<qv::test::ChildProcess> program;
  ASSERT_NO_THROW(program = StartProgram(home));
  EXPECT_TRUE(qv::test::WaitUntil(
      [&] { return program->HasExited() || program->Maps("platforms/libqoffscreen.so"); },
      kStartTimeout));
  EXPECT_FALSE(program->HasExited()) << "the program ended by itself";
  EXPECT_TRUE(program->Stop(SIGTERM, 10s));
}

// A converter built from the packaged SDK alone with the guide's own lines and source, taken from
// the packaged guide, put into the packaged folder.
TEST_F(DebianPackage, InstalledProgramLoadsAConverterBuiltFromThePackagedSdk) {
  const std::vector<qv::test::CodeBlock> blocks =
      qv::test::CodeBlocks(std::string(kSdk) + "/README.md");
  const std::string setup = qv::test::FindBlock(blocks, "sh", "sdk=/usr/share/doc").text;
  const std::string build = qv::test::FindBlock(blocks, "sh", "cc -shared").text;
  const std::string source = qv::test::FindBlock(blocks, "c", "CreateBlockB").text;
  ASSERT_FALSE(setup.empty() || build.empty() || source.empty());
  const qv::test::TempDir home;
  const qv::test::ScriptRun made = qv::test::RunLines(setup, home.Path(), home.Path());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::ofstream(home.Path() / "myconv" / "myconv.c") << source;
  const qv::test::ScriptRun compiled = qv::test::RunLines(setup + build, home.Path(), home.Path());
  ASSERT_EQ(compiled.exitCode, 0) << compiled.output;
  const fs::path built = home.Path() / "myconv" / "Quorvellin.so";
  fs::copy_file(built, kConverter);
  struct RemoveConverter {
    ~RemoveConverter() { fs::remove(kConverter); }
  } removeConverter;
  std::unique_ptr<qv::test::ChildProcess> program;
  ASSERT_NO_THROW(program = StartProgram(home));
  EXPECT_TRUE(qv::test::WaitUntil(
      [&] { return program->HasExited() || program->Maps(kConverter.string()); }, kStartTimeout));
  EXPECT_TRUE(program->Maps(kConverter.string()))
      << kProgram << " did not load " << kConverter << " within " << kStartTimeout.count() << " s";
  EXPECT_TRUE(program->Stop(SIGTERM, 10s));
}

}  // namespace
