// The relays compared, and how each is started for one run: our engine, the program itself, a
// minimal relay of our own, socat and ser2net.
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

// All five; programDirectory holds qv_engine_relay and qv_minimal_relay.
std::vector<Relay> KnownRelays(const std::string& programDirectory);

// An engine relay built elsewhere (from a changed engine, say), under a name of its own.
Relay EngineRelay(const std::string& name, const std::string& program);

}  // namespace qv::bench
