// The relay as a Windows service: --service NAME (how the service control manager starts it),
// --install-service NAME --config FILE and --uninstall-service NAME. POSIX has none of them (a
// systemd unit runs the relay there): its file runs no command and adds no help.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qv::relay {

// The relay itself, on the command line given (--service NAME taken out of it).
using RelayRun = std::function<int(int argc, char** argv)>;

// Runs the service command argv holds, giving its exit code; nothing when it holds none.
std::optional<int> RunServiceCommand(int argc, char** argv, const RelayRun& relay);
// The relay has its socket and line open: a service tells the service control manager.
void TellRelaying();
// What --help says of the commands, after the options.
std::string ServiceCommandsHelp();

}  // namespace qv::relay
