#include "bench/relays.h"

#include <filesystem>
#include <fstream>

namespace qv::bench {
namespace {

// The COM number the engine relay is given; the device map in the run's directory names it.
constexpr unsigned kComNumber = 7;

RelayLaunch Engine(const std::string& program, const RelaySetup& setup) {
  const std::filesystem::path map =
      std::filesystem::path(setup.workDirectory) / "quorvellin" / "dosdevices";
  std::filesystem::create_directories(map);
  std::filesystem::create_symlink(setup.devicePath, map / ("com" + std::to_string(kComNumber)));
  return {{program, std::to_string(kComNumber), std::to_string(setup.port)},
          {"XDG_CONFIG_HOME=" + setup.workDirectory}};
}

RelayLaunch Minimal(const std::string& program, const RelaySetup& setup) {
  return {{program, std::to_string(setup.port), setup.devicePath}, {}};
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

}  // namespace

Relay EngineRelay(const std::string& name, const std::string& program) {
  return {name, program, [program](const RelaySetup& s) { return Engine(program, s); }};
}

std::vector<Relay> KnownRelays(const std::string& programDirectory) {
  const std::string minimal = programDirectory + "/qv_minimal_relay";
  return {
      EngineRelay("engine", programDirectory + "/qv_engine_relay"),
      {"minimal", minimal, [minimal](const RelaySetup& s) { return Minimal(minimal, s); }},
      {"socat", "socat", Socat},
      {"ser2net", "ser2net", Ser2net},
  };
}

}  // namespace qv::bench
