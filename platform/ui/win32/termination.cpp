// Termination requests (Windows): a request to end the program reaches it as a window message
// (WM_CLOSE from outside, the session's end) that the dialog procedure turns into the close
// command; none arrives on this way.
#include "platform/ui/termination.h"

namespace qv::ui::termination {

bool TakeRequest() { return false; }

void Carried() {}

}  // namespace qv::ui::termination
