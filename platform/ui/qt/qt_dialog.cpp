#include "platform/ui/qt/qt_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWindow>
#include <algorithm>

#include "platform/ui/dialog.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/ids.h"
#include "platform/ui/qt/coalesced_label.h"
#include "platform/ui/qt/controls.h"
#include "platform/ui/qt/dialog_font.h"
#include "platform/ui/qt/qt_text.h"

namespace qv::ui {
namespace {

constexpr auto kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

Qt::WindowFlags WindowFlags(const DialogTemplate& dialogTemplate, bool owned) {
  const bool ownTaskbarEntry = !owned || (dialogTemplate.exStyle & WS_EX_APPWINDOW) != 0;
  Qt::WindowFlags flags = (ownTaskbarEntry ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint;
  if ((dialogTemplate.style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
  if ((dialogTemplate.style & WS_SYSMENU) != 0) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  return flags;
}

const WindowPlacement* OwnerPlacement(const QWidget* owner) {
  const auto* dialog = dynamic_cast<const QtDialog*>(owner);
  return dialog != nullptr ? &dialog->Placement() : nullptr;
}

}  // namespace

QtDialog::QtDialog(Dialog& dialog, const DialogTemplate& dialogTemplate, QWidget* owner)
    : QDialog(owner, WindowFlags(dialogTemplate, owner != nullptr)),
      m_dialog(dialog),
      m_placement(*this, OwnerPlacement(owner)) {
  setFont(DialogFont(dialogTemplate.fontFace, dialogTemplate.fontPointSize));
  const QFontMetrics metrics(font());
  m_base = BaseUnitsFromFont(metrics.horizontalAdvance(QLatin1String(kAlphabet)), metrics.height());
  const Rect client = DialogUnitsToPixels(
      {dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy}, m_base);
  setFixedSize(client.width, client.height);
  setWindowTitle(ToQString(dialogTemplate.caption));
  // The owner is held while the dialog runs; a dialog without one holds no other window.
  if (owner != nullptr) setWindowModality(Qt::WindowModal);
  installEventFilter(this);
  for (const ControlTemplate& control : dialogTemplate.controls) {
    MadeControl made = MakeControl(*this, control, m_base);
    if (auto* button = qobject_cast<QAbstractButton*>(made.widget.get())) {
      connect(button, &QAbstractButton::clicked, this,
              [this, id = control.id] { PostCommand(id); });
    }
    made.widget->installEventFilter(this);
    m_controls.push_back({control.id, made.kind, std::move(made.widget)});
  }
  for (Control& control : m_controls) {
    if (control.kind != ControlKind::Text) continue;
    static_cast<CoalescedLabel&>(*control.widget).SetRoom(TextRoom(control));
  }
  NameEditFieldsByLabels();
}

QtDialog::~QtDialog() { Dismiss(); }

// Up to half an average character before the end of its box, or before a control that starts
// beside it on its line, whichever comes first.
qreal QtDialog::TextRoom(const Control& control) const {
  const QRect box = control.widget->geometry();
  int end = box.x() + control.widget->contentsRect().right() + 1;
  for (const Control& other : m_controls) {
    const QRect beside = other.widget->geometry();
    if (&other != &control && beside.x() > box.x() && beside.top() <= box.bottom() &&
        box.top() <= beside.bottom()) {
      end = std::min(end, beside.x());
    }
  }
  return end - box.x() - m_base.x / 2.0;
}

// An edit field is named for assistive tools by the static text right before it, as on Windows.
void QtDialog::NameEditFieldsByLabels() {
  for (std::size_t index = 1; index < m_controls.size(); ++index) {
    const Control& control = m_controls[index];
    const Control& previous = m_controls[index - 1];
    if (control.kind != ControlKind::Edit || previous.kind != ControlKind::Text) continue;
    auto& label = static_cast<QLabel&>(*previous.widget);
    label.setBuddy(control.widget.get());
    control.widget->setAccessibleName(label.text());
  }
}

QtDialog::Control* QtDialog::FindControl(int id) {
  const auto found = std::find_if(m_controls.begin(), m_controls.end(),
                                  [id](const Control& control) { return control.id == id; });
  return found == m_controls.end() ? nullptr : &*found;
}

void QtDialog::SetControlText(Control& control, std::string_view text) {
  switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
      static_cast<QAbstractButton&>(*control.widget).setText(ToQString(text));
      break;
    case ControlKind::Edit:
      static_cast<QLineEdit&>(*control.widget).setText(ToQString(text));
      break;
    case ControlKind::Text: static_cast<CoalescedLabel&>(*control.widget).SetText(text); break;
    case ControlKind::Icon: break;
  }
}

void QtDialog::SetIconImage(const QPixmap& image, bool bigIcon) {
  (bigIcon ? m_bigIcon : m_smallIcon) = image;
  QIcon icon;
  for (const QPixmap& pixmap : {m_bigIcon, m_smallIcon}) {
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  setWindowIcon(icon);
}

void QtDialog::FocusFirstTabStop() {
  for (const Control& control : m_controls) {
    if (control.widget->focusPolicy() == Qt::StrongFocus && control.widget->isEnabled()) {
      control.widget->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void QtDialog::Open() {
  // The native window exists from here on, so that its frame can be asked for before it is mapped.
  winId();
  windowHandle()->installEventFilter(this);
  m_placement.Place();
  m_ownerLock.emplace(parentWidget());
  show();
  activateWindow();
}

void QtDialog::Dismiss() {
  if (m_ownerLock) m_ownerLock->Unlock();
  hide();
  m_ownerLock.reset();
}

void QtDialog::OpenSystemMenu(const QPoint& globalPos) {
  const SystemMenu* systemMenu = m_dialog.GetSystemMenu();
  if (systemMenu == nullptr) return;
  m_systemMenu = std::make_unique<QMenu>(this);
  for (const SystemMenu::Item& item : systemMenu->Items()) {
    if (item.separator) {
      m_systemMenu->addSeparator();
      continue;
    }
    QAction* action = m_systemMenu->addAction(ToQString(item.text));
    action->setData(item.id);
    connect(action, &QAction::triggered, this,
            [this, id = item.id] { Dispatcher::Post(m_dialog, CommandKind::SysCommand, id); });
  }
  m_systemMenu->popup(globalPos);
}

void QtDialog::PostCommand(int id) { Dispatcher::Post(m_dialog, CommandKind::Command, id); }

// The dialog manager moves the default look with the focus: a push button that gets the focus is
// the default button while it has it; any other control gives it back to the dialog's default,
// IDOK.
void QtDialog::UpdateDefaultButton(const QObject* focused) {
  const auto onPushButton =
      std::any_of(m_controls.begin(), m_controls.end(), [focused](const Control& c) {
        return c.widget.get() == focused && c.kind == ControlKind::PushButton;
      });
  for (const Control& control : m_controls) {
    if (control.kind != ControlKind::PushButton) continue;
    static_cast<QPushButton&>(*control.widget)
        .setDefault(onPushButton ? control.widget.get() == focused : control.id == IDOK);
  }
}

std::optional<int> QtDialog::FocusedPushButton() const {
  const QWidget* focus = focusWidget();
  for (const Control& control : m_controls) {
    if (control.widget.get() == focus && control.kind == ControlKind::PushButton) return control.id;
  }
  return std::nullopt;
}

// Keys that controls leave alone arrive here: the dialog manager's keys become queued commands.
void QtDialog::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: PostCommand(FocusedPushButton().value_or(IDOK)); return;
    case Qt::Key_Escape: PostCommand(IDCANCEL); return;
    case Qt::Key_F1:
      if (modifiers == Qt::NoModifier) PostCommand(ID_HELP);
      return;
    case Qt::Key_Menu: OpenSystemMenu(mapToGlobal(QPoint(0, 0))); return;
    case Qt::Key_F10:
      if (modifiers == Qt::ShiftModifier) {
        OpenSystemMenu(mapToGlobal(QPoint(0, 0)));
        return;
      }
      break;
    default: break;
  }
  event->ignore();
}

// The close box: a system command, which the dialog's handler turns into the cancel command.
void QtDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  Dispatcher::Post(m_dialog, CommandKind::SysCommand, SC_CLOSE);
}

void QtDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Mouse) OpenSystemMenu(event->globalPos());
}

// Watches the dialog, its controls and its native window. The Menu key opens the system menu
// through keyPressEvent, so the keyboard's context-menu event is dropped; while blocked, so is
// every key.
bool QtDialog::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Expose:
    case QEvent::Move:
      if (watched == windowHandle()) m_placement.OnExposedOrMoved();
      return false;
    case QEvent::FocusIn: UpdateDefaultButton(watched); return false;
    case QEvent::ContextMenu:
      return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod: return m_keyboardBlocked;
    case QEvent::ShortcutOverride:
      // Claimed, so no shortcut fires; the key event that follows is then dropped.
      if (m_keyboardBlocked) event->accept();
      return m_keyboardBlocked;
    default: return QDialog::eventFilter(watched, event);
  }
}

}  // namespace qv::ui
