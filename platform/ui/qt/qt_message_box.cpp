#include "platform/ui/qt/qt_message_box.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLayout>
#include <QWindow>

#include "platform/ui/qt/caption_room.h"
#include "platform/ui/qt/qt_dialog.h"

namespace qv::ui {
namespace {

const WindowPlacement* OwnerPlacement(const QWidget* owner) {
  const auto* dialog = dynamic_cast<const QtDialog*>(owner);
  return dialog != nullptr ? &dialog->Placement() : nullptr;
}

}  // namespace

QtMessageBox::QtMessageBox(Icon icon, const QString& caption, const QString& text, QWidget* owner,
                           OwnerFocusLock& ownerLock)
    : QMessageBox(icon, caption, text, QMessageBox::Ok, owner),
      m_ownerLock(ownerLock),
      m_placement(*this, OwnerPlacement(owner)) {}

// The toolkit sizes the box to the least width of its contents, again whenever their layout
// changes: the buttons' row is made as wide as the caption needs, so that every sizing keeps it.
void QtMessageBox::showEvent(QShowEvent* event) {
  windowHandle()->installEventFilter(this);
  m_placement.Place();
  if (auto* buttons = findChild<QDialogButtonBox*>()) {
    const QMargins margins = layout()->contentsMargins();
    buttons->setMinimumWidth(CaptionRoom(windowTitle(), m_placement.AssumedFrame().top()) -
                             margins.left() - margins.right());
  }
  QMessageBox::showEvent(event);
  m_placement.PlaceAgain();
}

bool QtMessageBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() &&
      (event->type() == QEvent::Expose || event->type() == QEvent::Move)) {
    m_placement.OnExposedOrMoved();
  }
  return QMessageBox::eventFilter(watched, event);
}

void QtMessageBox::done(int result) {
  m_ownerLock.Unlock();
  QMessageBox::done(result);
}

}  // namespace qv::ui
