/*
 * Offers no service commands: nullopt tells the caller that none was given.
 */
#include "relay/service_command.h"

namespace qv::relay {

std::optional<int> RunServiceCommand(int, char**, const RelayRun&) { return std::nullopt; }

void TellRelaying() {}

std::string ServiceCommandsHelp() { return {}; }

}  // namespace qv::relay
