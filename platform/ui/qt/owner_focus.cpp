/*
 * Keeps an owner from taking focus through a flag on its native window. The constructor sets it;
 * Unlock, called early or by the destructor, clears it.
 */
#include "platform/ui/qt/owner_focus.h"

#include <QWindow>

namespace qv::ui {

OwnerFocusLock::OwnerFocusLock(QWidget* owner) : m_owner(owner) {
  QWindow* window = owner != nullptr ? owner->windowHandle() : nullptr;
  if (window == nullptr || window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) return;
  window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
  m_locked = true;
}

OwnerFocusLock::~OwnerFocusLock() {
  if (!m_locked || m_owner == nullptr) return;
  Unlock();
  if (m_owner->isVisible()) m_owner->activateWindow();
}

void OwnerFocusLock::Unlock() {
  QWindow* window = m_owner != nullptr ? m_owner->windowHandle() : nullptr;
  // m_locked stays true, so after an early Unlock the destructor still activates the owner.
  if (m_locked && window != nullptr) window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
}

}  // namespace qv::ui
