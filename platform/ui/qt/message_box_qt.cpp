// Message boxes (Qt backend): a QMessageBox, modal to its owner's window.
#include <QAbstractButton>
#include <QMessageBox>
#include <memory>

#include "platform/ui/message_box_window.h"
#include "platform/ui/qt/dialog_window_impl.h"
#include "platform/ui/qt/qt_text.h"

namespace qv::ui {

struct MessageBoxWindow::Impl {
  // A child of the owner's widget, which lives longer: the box runs inside the owner's run.
  std::unique_ptr<QMessageBox> box;
  bool open = true;
};

MessageBoxWindow::MessageBoxWindow(DialogWindow* owner, std::string_view caption,
                                   std::string_view text, testing::MessageBoxIcon icon)
    : m_impl(std::make_unique<Impl>()) {
  m_impl->box = std::make_unique<QMessageBox>(
      icon == testing::MessageBoxIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
      ToQString(caption), ToQString(text), QMessageBox::Ok,
      owner != nullptr ? owner->GetImpl().dialog.get() : nullptr);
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
