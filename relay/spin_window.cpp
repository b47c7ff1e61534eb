/*
 * Times the window from the first empty look, so handling a datagram uses none of it.
 */
#include "relay/spin_window.h"

namespace qv::relay {

bool SpinWindow::Open(Clock::time_point now) {
  if (m_length.count() == 0) return false;
  if (m_fresh) {
    m_fresh = false;
    m_closes = now + m_length;
    return true;
  }
  return now < m_closes;
}

}  // namespace qv::relay
