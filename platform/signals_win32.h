// What the Windows requests need beside signals.h: the stop of a service, which comes from the
// service control manager instead of the console.
#pragma once

namespace qv::signals {

// The process is a service: the console's events are not requests (every service is told when
// any user logs off), and Install takes none of them. Before Install.
void FromServiceManager();
// A stop asked for by the service control manager, on its thread; named for the log.
void RequestStop(const char* name);

}  // namespace qv::signals
