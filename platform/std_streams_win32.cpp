// The standard streams (Windows): devices, sockets and pipes are handles there, which are never the
// numbers of the standard streams, and a program started without standard error writes its log
// nowhere: nothing to open.
#include "platform/std_streams.h"

namespace qv::std_streams {

bool EnsureOpen() { return true; }

}  // namespace qv::std_streams
