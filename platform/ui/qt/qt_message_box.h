// A message box's window (Qt backend): a QMessageBox placed as a dialog is, centred over its
// owner or, without one, on the screen's work area, with the frame the window manager gives it,
// and at least as wide as its caption needs, which the toolkit's sizing leaves to the text. It
// lets its owner take the focus again just before it hides, so that a window manager that hands
// the focus on when the box goes hands it to the owner.
#pragma once

#include <QMessageBox>

#include "platform/ui/qt/owner_focus.h"
#include "platform/ui/qt/window_placement.h"

namespace qv::ui {

class QtMessageBox final : public QMessageBox {
 public:
  QtMessageBox(Icon icon, const QString& caption, const QString& text, QWidget* owner,
               OwnerFocusLock& ownerLock);

  const WindowPlacement& Placement() const { return m_placement; }

 protected:
  // Comes once the box has sized itself, before its window is mapped.
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  OwnerFocusLock& m_ownerLock;
  WindowPlacement m_placement;
};

}  // namespace qv::ui
