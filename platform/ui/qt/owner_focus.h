// The owner of a modal window while it is up (Qt backend).
#pragma once

#include <QPointer>
#include <QWidget>

namespace qv::ui {

// While a modal window is up its owner takes no keyboard focus, as a disabled owner on Windows:
// a click on the owner leaves the focus with the modal window (the window manager and the toolkit
// hand it on to the modal window). When the modal window goes, the owner is active again, and
// the control that had its focus has it again.
class OwnerFocusLock {
 public:
  // owner: the owner's window, or null for none.
  explicit OwnerFocusLock(QWidget* owner);
  // Makes the owner the active window (after the modal window has been hidden).
  ~OwnerFocusLock();
  OwnerFocusLock(const OwnerFocusLock&) = delete;
  OwnerFocusLock& operator=(const OwnerFocusLock&) = delete;

  // Lets the owner take the focus again. Called before the modal window is hidden, so that a
  // window manager that hands the focus on when a window goes hands it to the owner.
  void Unlock();

 private:
  QPointer<QWidget> m_owner;
  // False when an enclosing modal window holds the owner already; that one gives the focus back.
  bool m_locked = false;
};

}  // namespace qv::ui
