// A running dialog's window (Qt backend).
#include <QAbstractButton>
#include <QAnyStringView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QUtf8StringView>

#include "platform/ui/qt/coalesced_label.h"
#include "platform/ui/qt/dialog_window_impl.h"
#include "platform/ui/qt/icons.h"
#include "platform/ui/qt/qt_text.h"

namespace qv::ui {
namespace {

// Widths in pixels asked of IcoImage, which takes the image nearest to them, so an icon without a
// 16-pixel image still gives its closest one.
constexpr int kBigIconSize = 32;
constexpr int kSmallIconSize = 16;

QString ControlText(const QtDialog::Control& control) {
  // The kind is tested before the casts because a CoalescedLabel is a QLabel too, whose text()
  // gives only what was last painted.
  const QWidget* widget = control.widget.get();
  // A static text's latest text, which may still wait for its paint.
  if (control.kind == ControlKind::Text) return static_cast<const CoalescedLabel*>(widget)->Text();
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return {};
}

}  // namespace

// The owner's Impl is itself a widget and becomes the parent; with a null owner the dialog is not
// made window-modal.
DialogWindow::DialogWindow(Dialog& dialog, const DialogTemplate& dialogTemplate,
                           DialogWindow* owner)
    : m_impl(std::make_unique<Impl>(dialog, dialogTemplate,
                                    owner != nullptr ? owner->m_impl.get() : nullptr)) {}

// Destroying Impl dismisses the window, so an owner gets its focus back even when Hide was not
// called.
DialogWindow::~DialogWindow() = default;

void DialogWindow::Show() { m_impl->Open(); }

void DialogWindow::Hide() { m_impl->Dismiss(); }

void DialogWindow::FocusFirstTabStop() { m_impl->FocusFirstTabStop(); }

// An unknown id reads as empty text, the same as an empty field.
std::string DialogWindow::GetItemText(int id) const {
  const QtDialog::Control* control = m_impl->FindControl(id);
  return control != nullptr ? ToUtf8(ControlText(*control)) : std::string();
}

// Compared where the text lives, without a copy: a refresh after every datagram asks this of
// every bound control.
bool DialogWindow::ItemTextIs(int id, std::string_view text) const {
  const QtDialog::Control* control = m_impl->FindControl(id);
  // An unknown id counts as empty here too, so the answer agrees with GetItemText.
  return QAnyStringView::equal(control != nullptr ? ControlText(*control) : QString(),
                               QUtf8StringView(text.data(), static_cast<qsizetype>(text.size())));
}

void DialogWindow::SetItemText(int id, std::string_view text) {
  if (QtDialog::Control* control = m_impl->FindControl(id)) {
    m_impl->SetControlText(*control, text);
  }
}

int DialogWindow::Check(int id) const {
  const QtDialog::Control* control = m_impl->FindControl(id);
  const auto* checkBox =
      control != nullptr ? qobject_cast<const QCheckBox*>(control->widget.get()) : nullptr;
  // An unknown id, or a control that is no check box, reads as 0.
  return checkBox != nullptr && checkBox->isChecked() ? 1 : 0;
}

void DialogWindow::SetCheck(int id, int state) {
  const QtDialog::Control* control = m_impl->FindControl(id);
  if (auto* checkBox =
          control != nullptr ? qobject_cast<QCheckBox*>(control->widget.get()) : nullptr) {
    // Any nonzero state checks the box, so 2 reads back from Check as 1. setChecked does not emit
    // clicked, the signal QtDialog turns into a command, so a state set here posts none.
    checkBox->setChecked(state != 0);
  }
}

void DialogWindow::Enable(int id, bool enable) {
  if (const QtDialog::Control* control = m_impl->FindControl(id)) {
    control->widget->setEnabled(enable);
  }
}

bool DialogWindow::IsEnabled(int id) const {
  const QtDialog::Control* control = m_impl->FindControl(id);
  // Qt also reports a control as disabled while its parent is.
  return control != nullptr && control->widget->isEnabled();
}

void DialogWindow::GotoItem(int id) {
  const QtDialog::Control* control = m_impl->FindControl(id);
  if (control == nullptr) return;
  // The FocusIn event that follows passes through QtDialog's event filter, which moves the default
  // button's look along.
  control->widget->setFocus(Qt::OtherFocusReason);
  // With the whole entry selected, the next character typed replaces it.
  if (auto* edit = qobject_cast<QLineEdit*>(control->widget.get())) edit->selectAll();
}

void DialogWindow::SetKeyboardBlocked(bool blocked) { m_impl->SetKeyboardBlocked(blocked); }

void DialogWindow::SetIcon(const Icon& icon, bool bigIcon) {
  // A null icon gives a null pixmap, which clears this size from the window's icon and leaves the
  // other size as it was.
  m_impl->SetIconImage(IcoImage(icon.IcoData(), bigIcon ? kBigIconSize : kSmallIconSize), bigIcon);
}

// The popup is made from the dialog's list of entries each time it opens.
void DialogWindow::AppendSystemMenuItem(const SystemMenu::Item&) {}

}  // namespace qv::ui
