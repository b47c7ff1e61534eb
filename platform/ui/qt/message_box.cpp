// Message boxes (Qt backend): a QMessageBox, modal to its owner's window.
#include <QAbstractButton>
#include <memory>

#include "platform/ui/message_box_window.h"
#include "platform/ui/qt/dialog_font.h"
#include "platform/ui/qt/dialog_window_impl.h"
#include "platform/ui/qt/owner_focus.h"
#include "platform/ui/qt/qt_message_box.h"
#include "platform/ui/qt/qt_text.h"

namespace qv::ui {

struct MessageBoxWindow::Impl {
  explicit Impl(QWidget* owner) : ownerLock(owner) {}
  // Gives the owner the focus back once the box below has gone.
  OwnerFocusLock ownerLock;
  // A child of the owner's widget, which lives longer: the box runs inside the owner's run.
  std::unique_ptr<QMessageBox> box;
  bool open = true;
};

MessageBoxWindow::MessageBoxWindow(DialogWindow* owner, std::string_view caption,
                                   std::string_view text, MessageBoxIcon icon) {
  QWidget* ownerWidget = owner != nullptr ? &owner->GetImpl() : nullptr;
  m_impl = std::make_unique<Impl>(ownerWidget);
  m_impl->box = std::make_unique<QtMessageBox>(
      icon == MessageBoxIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
      ToQString(caption), ToQString(text), ownerWidget, m_impl->ownerLock);
  // The box speaks in its owner's font, as the system's boxes share the dialogs' font there.
  m_impl->box->setFont(ownerWidget != nullptr ? ownerWidget->font() : MessageFont());
  m_impl->box->setTextFormat(Qt::PlainText);
  QObject::connect(m_impl->box.get(), &QDialog::finished, m_impl->box.get(),
                   [impl = m_impl.get()] { impl->open = false; });
  // Window-modal: the owner takes no input while the box is up, and its controls stay as they look.
  m_impl->box->open();
}

MessageBoxWindow::~MessageBoxWindow() = default;

bool MessageBoxWindow::IsOpen() const { return m_impl->open; }

void MessageBoxWindow::PressOk() {
  if (QAbstractButton* ok = m_impl->box->button(QMessageBox::Ok)) ok->click();
}

}  // namespace qv::ui
