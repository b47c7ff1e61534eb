#include "relay/forced_stop.h"

#include "relay/log.h"

namespace qv::relay {

static_assert(signals::kStopDeadlineSeconds == 5, "the line below names the deadline");

void LogForcedStop(const signals::ForcedStop& stop) {
  if (stop.deadline) {
    LogFromHandler(Priority::Error, {"the loop had not come back 5 s after ", stop.first,
                                     ": the line given back, ending on ", stop.request});
  } else {
    LogFromHandler(Priority::Error,
                   {stop.request, " while the loop had not come back from ", stop.first,
                    ": the line given back, ending on ", stop.request});
  }
}

}  // namespace qv::relay
