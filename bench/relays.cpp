#include "bench/relays.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "tests/support/child_process.h"
#include "tests/support/program_copy.h"

namespace qv::bench {
namespace {

using qv::test::CanRun;
using qv::test::ChildOptions;
using qv::test::ChildProcess;

// The COM number the engine and the program are given; the device map in the run's directory
// names it.
constexpr unsigned kComNumber = 7;
// Debian's python3 is the one with the AT-SPI bindings (python3-gi, gir1.2-atspi-2.0).
constexpr const char* kSystemPython = "/usr/bin/python3";
constexpr std::chrono::seconds kCheckTimeout{30};

// The run's directory as XDG_CONFIG_HOME, its device map naming the pseudo-terminal COM7.
void MapComPort(const RelaySetup& setup) {
  const std::filesystem::path map =
      std::filesystem::path(setup.workDirectory) / "quorvellin" / "dosdevices";
  std::filesystem::create_directories(map);
  std::filesystem::create_symlink(setup.devicePath, map / ("com" + std::to_string(kComNumber)));
}

RelayLaunch Engine(const std::string& program, const RelaySetup& setup) {
  MapComPort(setup);
  return {{program, std::to_string(kComNumber), std::to_string(setup.port)},
          {"XDG_CONFIG_HOME=" + setup.workDirectory}};
}

// How the wrapper bench/program_relay.py drives the program: through its accessibility bridge,
// with xdotool alone, or with xdotool under Wine in a prefix.
struct Driving {
  bool accessible = true;
  std::string winePrefix;  // empty: a native program
};

// The wrapper and its first arguments.
std::vector<std::string> ProgramWrapper(const Driving& driving) {
  std::vector<std::string> argv{kSystemPython, QV_PROGRAM_RELAY_SCRIPT};
  if (!driving.winePrefix.empty()) {
    argv.insert(argv.end(), {"--wine", driving.winePrefix});
  } else if (!driving.accessible) {
    argv.emplace_back("--no-accessibility");
  }
  return argv;
}

// The program file on a desktop of its own, its window driven by the wrapper. It runs as a copy in
// the run's directory, where it finds no converter, as the engine relay has none: a converter put
// beside the program file would change what is measured.
RelayLaunch Program(const std::string& program, const Driving& driving, const RelaySetup& setup) {
  MapComPort(setup);
  std::vector<std::string> argv = ProgramWrapper(driving);
  argv.insert(argv.end(),
              {qv::test::CopyProgram(program, setup.workDirectory).string(),
               std::to_string(kComNumber), std::to_string(setup.port), setup.workDirectory});
  return {argv, {"PYTHONDONTWRITEBYTECODE=1"}, true};
}

// What the wrapper's own check finds missing: Xvfb, D-Bus, the AT-SPI bindings, xdotool or Wine.
std::string ProgramDesktopMissing(const Driving& driving) {
  if (!CanRun(kSystemPython)) return std::string(kSystemPython) + " not found";
  std::vector<std::string> argv = ProgramWrapper(driving);
  argv.emplace_back("--check");
  ChildProcess check(argv,
                     ChildOptions().ExtraEnvironment({"PYTHONDONTWRITEBYTECODE=1"}).PipeOutput());
  const std::optional<std::string> missing = check.ReadLine(kCheckTimeout);
  if (!missing) return "its desktop could not be checked";
  return missing->empty() ? "" : *missing + " missing";
}

// The headless relay, given the pseudo-terminal by its device path and no converter, as the
// engine relay has none.
RelayLaunch Headless(const std::string& program, std::uint32_t spinMicroseconds,
                     const RelaySetup& setup) {
  RelayLaunch launch{{program, "--port", std::to_string(setup.port), "--device", setup.devicePath,
                      "--no-converter"},
                     {}};
  if (spinMicroseconds > 0) {
    launch.argv.insert(launch.argv.end(), {"--spin", std::to_string(spinMicroseconds)});
  }
  return launch;
}

RelayLaunch Minimal(const std::string& program, std::int64_t receiveBuffer, bool spin,
                    const RelaySetup& setup) {
  std::vector<std::string> argv{program};
  if (receiveBuffer > 0) {
    argv.insert(argv.end(), {"--receive-buffer", std::to_string(receiveBuffer)});
  }
  if (spin) argv.emplace_back("--spin");
  argv.insert(argv.end(), {std::to_string(setup.port), setup.devicePath});
  return {argv, {}};
}

RelayLaunch Socat(const RelaySetup& setup) {
  return {{"socat", "-u", "-b", "65536", "UDP-RECV:" + std::to_string(setup.port),
           "OPEN:" + setup.devicePath},
          {}};
}

// ser2net's UDP accepter takes the first sender as its connection and opens the device then;
// kickolduser lets a later sender take over rather than be ignored. Its network-to-device buffer
// is 64 bytes by default, which splits a datagram into 64-byte writes; 64 KiB makes it one write
// per datagram, as socat's -b 65536 does.
RelayLaunch Ser2net(const RelaySetup& setup) {
  const std::string config = setup.workDirectory + "/ser2net.yaml";
  std::ofstream(config) << "connection: &bench\n"
                        << "  accepter: udp,127.0.0.1," << setup.port << "\n"
                        << "  connector: serialdev," << setup.devicePath << ",local\n"
                        << "  options:\n"
                        << "    kickolduser: true\n"
                        << "    net-to-dev-bufsize: 65536\n";
  return {{"ser2net", "-n", "-u", "-c", config, "-P", setup.workDirectory + "/ser2net.pid"}, {}};
}

Relay DrivenProgram(const std::string& name, const std::string& program, const Driving& driving) {
  return {name, program,
          [program, driving](const RelaySetup& s) { return Program(program, driving, s); },
          [driving] { return ProgramDesktopMissing(driving); }};
}

}  // namespace

std::string WhyNotRunnable(const Relay& relay) {
  if (!CanRun(relay.program)) return relay.program + " not found";
  return relay.missing ? relay.missing() : "";
}

Relay HeadlessRelay(const std::string& name, const std::string& program,
                    std::uint32_t spinMicroseconds) {
  return {name,
          program,
          [program, spinMicroseconds](const RelaySetup& s) {
            return Headless(program, spinMicroseconds, s);
          },
          {}};
}

Relay SpinningRelay(std::uint32_t spinMicroseconds) {
  return HeadlessRelay("relay-spin" + std::to_string(spinMicroseconds), QV_RELAY_FILE,
                       spinMicroseconds);
}

std::uint32_t SpinOfRelay(const std::string& name) {
  constexpr std::string_view kSpinning = "relay-spin";
  if (!name.starts_with(kSpinning)) return 0;
  std::uint32_t microseconds = 0;
  const char* digits = name.data() + kSpinning.size();
  std::from_chars(digits, name.data() + name.size(), microseconds);
  return microseconds;
}

Relay EngineRelay(const std::string& name, const std::string& program) {
  return {name, program, [program](const RelaySetup& s) { return Engine(program, s); }, {}};
}

Relay ProgramRelay(const std::string& name, const std::string& program, bool accessible) {
  return DrivenProgram(name, program, {accessible, ""});
}

Relay WindowsProgramRelay(const std::string& name, const std::string& program,
                          const std::string& winePrefix) {
  return DrivenProgram(name, program, {false, winePrefix});
}

Relay MinimalRelay(const std::string& name, const std::string& programDirectory,
                   std::int64_t receiveBuffer) {
  const std::string minimal = programDirectory + "/qv_minimal_relay";
  return {name,
          minimal,
          [minimal, receiveBuffer](const RelaySetup& s) {
            return Minimal(minimal, receiveBuffer, false, s);
          },
          {}};
}

Relay SpinningFloorRelay(const std::string& name, const std::string& programDirectory) {
  const std::string minimal = programDirectory + "/qv_minimal_relay";
  return {
      name, minimal, [minimal](const RelaySetup& s) { return Minimal(minimal, 0, true, s); }, {}};
}

std::vector<Relay> KnownRelays(const std::string& programDirectory) {
  return {
      HeadlessRelay("relay", QV_RELAY_FILE, 0),
      SpinningRelay(kRecommendedSpinMicroseconds),
      EngineRelay("engine", programDirectory + "/qv_engine_relay"),
      ProgramRelay("program", QV_PROGRAM_FILE, true),
      ProgramRelay("program-noa11y", QV_PROGRAM_FILE, false),
      MinimalRelay("minimal", programDirectory, 0),
      SpinningFloorRelay("floor", programDirectory),
      {"socat", "socat", Socat, {}},
      {"ser2net", "ser2net", Ser2net, {}},
  };
}

}  // namespace qv::bench
