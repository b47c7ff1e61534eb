/*
 * Lets tests set the two observers the socket calls consult; an empty function turns one off.
 */
#include "platform/net_seams.h"

namespace qv::net::testing {

void SetCallObserver(std::function<int(Call)> observer) { g_callObserver.Set(std::move(observer)); }

void SetGrantObserver(std::function<void(std::uint16_t&)> observer) {
  g_grantObserver.Set(std::move(observer));
}

}  // namespace qv::net::testing
