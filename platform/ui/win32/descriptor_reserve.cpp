// The descriptor reserve (Windows): a message box takes no handles there that a shortage of
// sockets or files could have used up, so nothing is held back for it.
#include "platform/ui/descriptor_reserve.h"

namespace qv::ui::descriptor_reserve {

void Refill() {}

void Spend() {}

}  // namespace qv::ui::descriptor_reserve
