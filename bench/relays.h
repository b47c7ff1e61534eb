// The relays compared, and how each is started for one run: the headless relay, our engine, the
// program itself, a minimal relay of our own, socat and ser2net.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::bench {

// Where one run's relay listens and writes.
struct RelaySetup {
  std::uint16_t port = 0;
  std::string devicePath;     // the pseudo-terminal's device side
  std::string workDirectory;  // empty, for the relay's configuration files
};

struct RelayLaunch {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // "NAME=value" added to the driver's own
  // The started process is a wrapper: it writes "ready <pid>" to its standard output once the
  // relay it started passes datagrams on, and that pid's CPU time is the relay's.
  bool announcesPid = false;
};

struct Relay {
  std::string name;
  std::string program;  // what must be runnable for the relay to take part
  std::function<RelayLaunch(const RelaySetup&)> launch;
  // What else it needs that this machine lacks; empty when nothing is missing. Unset: nothing.
  std::function<std::string()> missing;
};

// Why the relay cannot run here; empty when it can.
std::string WhyNotRunnable(const Relay& relay);

// The window of --spin the benchmark gives the headless relay as "relay-spin<microseconds>",
// the one the manual page recommends.
inline constexpr std::uint32_t kRecommendedSpinMicroseconds = 1000;

// All nine: the headless relay ("relay"), the same with the recommended --spin, the engine, the
// program with its accessibility bridge on ("program", driven over AT-SPI) and off
// ("program-noa11y", driven with xdotool), the minimal relay, the spinning floor ("floor"), socat
// and ser2net.
// programDirectory holds qv_engine_relay and qv_minimal_relay.
std::vector<Relay> KnownRelays(const std::string& programDirectory);

// The headless relay, this build's or one built elsewhere (the commit before, say), spinning
// for spinMicroseconds after each datagram (0: not at all).
Relay HeadlessRelay(const std::string& name, const std::string& program,
                    std::uint32_t spinMicroseconds);
// This build's headless relay with --spin, as "relay-spin<microseconds>".
Relay SpinningRelay(std::uint32_t spinMicroseconds);
// The window a headless relay's name gives ("relay-spin1000": 1000); 0 for any other name.
std::uint32_t SpinOfRelay(const std::string& name);
// An engine relay built elsewhere (from a changed engine, say), under a name of its own.
Relay EngineRelay(const std::string& name, const std::string& program);
// A program file built elsewhere, with its accessibility bridge on or off.
Relay ProgramRelay(const std::string& name, const std::string& program, bool accessible);
// A Windows program file run by wine64 in the Wine prefix winePrefix (made on first use and kept),
// driven with xdotool.
Relay WindowsProgramRelay(const std::string& name, const std::string& program,
                          const std::string& winePrefix);
// The minimal relay asking for a receive buffer of receiveBuffer bytes (0: the system's default),
// past net.core.rmem_max where it runs as root.
Relay MinimalRelay(const std::string& name, const std::string& programDirectory,
                   std::int64_t receiveBuffer);
// The minimal relay that never sleeps: a non-blocking receive in a tight loop, one write per
// datagram, at the cost of a core. No relay that sleeps between datagrams gets below it.
Relay SpinningFloorRelay(const std::string& name, const std::string& programDirectory);

}  // namespace qv::bench
