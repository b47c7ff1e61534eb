// The relay's log: one event per line on standard error, after a UTC time stamp
// ("2026-12-15T18:00:00Z ") unless the journal, which stamps lines itself, reads it.
#pragma once

#include <string>

namespace qv::relay {

void Log(const std::string& event);

}  // namespace qv::relay
