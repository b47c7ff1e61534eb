// The test seams that reach into the widgets (Qt backend).
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>

#include "platform/ui/dispatcher.h"
#include "platform/ui/qt/dialog_window_impl.h"
#include "platform/ui/qt/qt_text.h"
#include "platform/ui/testing.h"

namespace qv::ui::testing {
namespace {

// How long SaveScreenshot waits for the window system to map and paint the dialog.
constexpr int kExposeTimeoutMs = 5000;

// Null when the dialog has no window or the window's impl holds no widget. The pointer is borrowed
// from the impl, so callers here fetch it anew on each call and don't keep it.
QtDialog* WidgetOf(const Dialog& dialog) {
  DialogWindow* window = Dispatcher::WindowOf(dialog);
  return window != nullptr ? window->GetImpl().dialog.get() : nullptr;
}

QtDialog* Front() {
  const Dialog* dialog = Dispatcher::FrontDialog();
  return dialog != nullptr ? WidgetOf(*dialog) : nullptr;
}

// Null both when no dialog is in front and when the front one has no control with this id, so
// callers need a single check. The qobject_casts that follow also take null and give null back.
QWidget* FrontControl(int id) {
  QtDialog* dialog = Front();
  QtDialog::Control* control = dialog != nullptr ? dialog->FindControl(id) : nullptr;
  return control != nullptr ? control->widget.get() : nullptr;
}

// A window behind a modal box or dialog takes no input.
bool HeldByModal(const QWidget* window) {
  const QWidget* modal = QApplication::activeModalWidget();
  // A front dialog that is itself the active modal window is not held; neither is any window while
  // nothing modal is up.
  return modal != nullptr && modal != window;
}

// Keys go where the user's would: to the modal window in front (a box, when one is up).
QWidget* KeyTarget() {
  QWidget* window = QApplication::activeModalWidget();
  // A dialog without an owner is not made modal, so it is found through the dispatcher instead.
  if (window == nullptr) window = Front();
  if (window == nullptr) return nullptr;
  QWidget* focus = window->focusWidget();
  // Without a focused child the window itself gets the key, and a dialog then handles it in its
  // keyPressEvent.
  return focus != nullptr ? focus : window;
}

// Delivers the press and the release directly to the widget, without the window system. Both
// handlers have run on return, but a command that the key posted is still in the dispatcher's
// queue.
void SendKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QWidget* target = KeyTarget();
  if (target == nullptr) return;
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(target, &press);
  // The press may have closed the window that had the focus.
  target = KeyTarget();
  if (target == nullptr) return;
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(target, &release);
}

Rect ToRect(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

// The part of the control that its look leaves for the text.
QRect TextRoom(const QWidget& widget) {
  const auto* button = qobject_cast<const QAbstractButton*>(&widget);
  if (button == nullptr) return widget.contentsRect();
  QStyleOptionButton option;
  // initFrom copies the general state, such as rectangle, font metrics and enabled flag, but
  // neither the text nor the default-button feature; those are filled in by hand, since a style
  // may base the contents rectangle on them.
  option.initFrom(button);
  option.text = button->text();
  const auto* pushButton = qobject_cast<const QPushButton*>(button);
  if (pushButton != nullptr && pushButton->isDefault()) {
    option.features |= QStyleOptionButton::DefaultButton;
  }
  return widget.style()->subElementRect(
      pushButton != nullptr ? QStyle::SE_PushButtonContents : QStyle::SE_CheckBoxContents, &option,
      button);
}

// The dialog keeps its last popup after it closes, so a non-null pointer is not enough: only a
// visible menu counts as open.
QMenu* OpenMenu() {
  QtDialog* dialog = Front();
  QMenu* menu = dialog != nullptr ? dialog->SystemMenuPopup() : nullptr;
  return menu != nullptr && menu->isVisible() ? menu : nullptr;
}

}  // namespace

// Refuses what a user could not click: a missing control, one that is no button, a disabled one,
// or one behind a modal window. The click only queues the command, so its handler has not run yet
// when this returns true.
bool ClickControl(int id) {
  auto* button = qobject_cast<QAbstractButton*>(FrontControl(id));
  if (button == nullptr || !button->isEnabled() || HeldByModal(button->window())) return false;
  button->click();
  return true;
}

void ClickCloseBox() {
  // The dialog's closeEvent ignores the close and posts SC_CLOSE, so the window is still there
  // afterwards, until that command is handled.
  if (QtDialog* dialog = Front()) dialog->close();
}

// Sets the field the way an assistive tool would, through its accessible interface and not through
// the widget. False when the control is no edit field or has no such interface.
bool SetTextAccessibly(int id, std::string_view text) {
  auto* edit = qobject_cast<QLineEdit*>(FrontControl(id));
  QAccessibleInterface* accessible =
      edit != nullptr ? QAccessible::queryAccessibleInterface(edit) : nullptr;
  if (accessible == nullptr) return false;
  accessible->setText(QAccessible::Value, ToQString(text));
  return true;
}

void PressKey(Key key, unsigned modifiers) {
  Qt::KeyboardModifiers qtModifiers;
  if ((modifiers & kShift) != 0) qtModifiers |= Qt::ShiftModifier;
  if ((modifiers & kControl) != 0) qtModifiers |= Qt::ControlModifier;
  if ((modifiers & kAlt) != 0) qtModifiers |= Qt::AltModifier;
  switch (key) {
    case Key::Enter:
      SendKey(Qt::Key_Return, qtModifiers, QStringLiteral("\r"));
      break;
    case Key::Escape:
      SendKey(Qt::Key_Escape, qtModifiers, QString(QChar(0x1B)));
      break;
    case Key::Tab:
      SendKey(Qt::Key_Tab, qtModifiers, QStringLiteral("\t"));
      break;
    case Key::Space:
      SendKey(Qt::Key_Space, qtModifiers, QStringLiteral(" "));
      break;
    case Key::F1:
      SendKey(Qt::Key_F1, qtModifiers, {});
      break;
    case Key::F10:
      SendKey(Qt::Key_F10, qtModifiers, {});
      break;
    case Key::Menu:
      SendKey(Qt::Key_Menu, qtModifiers, {});
      break;
  }
}

// Sends one press and release per UTF-16 unit. Qt's key codes for Latin letters are those of the
// capitals, so "a" goes out as key 0x41 with the text "a"; the text is what an edit field inserts.
// Shift is not reported, even for capitals.
void TypeText(std::string_view text) {
  for (const QChar character : ToQString(text)) {
    SendKey(static_cast<Qt::Key>(character.toUpper().unicode()), Qt::NoModifier,
            QString(character));
  }
}

std::string ControlText(int id) {
  const Dialog* dialog = Dispatcher::FrontDialog();
  const DialogWindow* window = dialog != nullptr ? Dispatcher::WindowOf(*dialog) : nullptr;
  return window != nullptr ? window->ItemText(id) : "";
}

// A control that is missing or is no check box reads as 0, the same as an unchecked one.
int ControlCheck(int id) {
  const auto* checkBox = qobject_cast<const QCheckBox*>(FrontControl(id));
  return checkBox != nullptr && checkBox->isChecked() ? 1 : 0;
}

bool ControlEnabled(int id) {
  const QWidget* widget = FrontControl(id);
  return widget != nullptr && widget->isEnabled();
}

std::string SelectedText(int id) {
  const auto* edit = qobject_cast<const QLineEdit*>(FrontControl(id));
  return edit != nullptr ? ToUtf8(edit->selectedText()) : "";
}

std::string AccessibleName(int id) {
  QWidget* widget = FrontControl(id);
  QAccessibleInterface* accessible =
      widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  return accessible != nullptr ? ToUtf8(accessible->text(QAccessible::Name)) : "";
}

int TextWriteCount(int id) {
  QtDialog* dialog = Front();
  const QtDialog::Control* control = dialog != nullptr ? dialog->FindControl(id) : nullptr;
  return control != nullptr ? control->textWrites : 0;
}

// The id of the control with the focus, or 0 when no dialog is in front, nothing has the focus, or
// the focused widget is not one of the template's controls.
int FocusedControl() {
  const QtDialog* dialog = Front();
  const QWidget* focus = dialog != nullptr ? dialog->focusWidget() : nullptr;
  if (focus == nullptr) return 0;
  for (const QtDialog::Control& control : dialog->Controls()) {
    if (control.widget.get() == focus) return control.id;
  }
  return 0;
}

// Lists the front dialog's controls in template order, each with the size its text needs in its
// own font next to the room its look leaves, so that a caller can tell whether the text fits. An
// icon has no text and reports a text width of 0.
std::vector<ControlInfo> Controls() {
  std::vector<ControlInfo> controls;
  const QtDialog* dialog = Front();
  if (dialog == nullptr) return controls;
  for (const QtDialog::Control& control : dialog->Controls()) {
    const QWidget& widget = *control.widget;
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) text = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) text = button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) text = edit->text();
    const QFontMetrics metrics(widget.font());
    const QRect room = TextRoom(widget);
    controls.push_back({control.id, control.kind, ToUtf8(text), ToRect(widget.geometry()),
                        metrics.horizontalAdvance(text), room.width(), metrics.height(),
                        room.height()});
  }
  return controls;
}

BaseUnits DialogBaseUnits() {
  const QtDialog* dialog = Front();
  return dialog != nullptr ? dialog->Base() : BaseUnits{0, 0};
}

// The client area without the window manager's frame. It takes the dialog as an argument, so it
// also works for one that is not in front.
Rect WindowGeometry(const Dialog& dialog) {
  const QtDialog* widget = WidgetOf(dialog);
  return widget != nullptr ? ToRect(widget->geometry()) : Rect{0, 0, 0, 0};
}

Rect ScreenGeometry() {
  const QtDialog* dialog = Front();
  const QScreen* screen = dialog != nullptr ? dialog->screen() : QGuiApplication::primaryScreen();
  // The work area, without space reserved for panels, not the full screen.
  return ToRect(screen->availableGeometry());
}

std::vector<int> WindowIconSizes() {
  std::vector<int> sizes;
  if (const QtDialog* dialog = Front()) {
    for (const QSize& size : dialog->windowIcon().availableSizes()) sizes.push_back(size.width());
  }
  return sizes;
}

// The width of the picture in the first icon control, in template order; 0 without such a control
// or while it has no picture.
int IconControlSize() {
  const QtDialog* dialog = Front();
  if (dialog == nullptr) return 0;
  for (const QtDialog::Control& control : dialog->Controls()) {
    if (control.kind == ControlKind::Icon) {
      return static_cast<const QLabel&>(*control.widget).pixmap().width();
    }
  }
  return 0;
}

// Sent to the dialog itself with the mouse as its reason, because the dialog's event filter drops
// context-menu events from the keyboard. The system menu opens at that point if the dialog has
// one.
void RightClickBackground() {
  QtDialog* dialog = Front();
  if (dialog == nullptr) return;
  const QPoint pos(1, 1);
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, dialog->mapToGlobal(pos));
  QCoreApplication::sendEvent(dialog, &event);
}

bool SystemMenuOpen() { return OpenMenu() != nullptr; }

std::vector<SystemMenu::Item> SystemMenuEntries() {
  std::vector<SystemMenu::Item> entries;
  if (const QMenu* menu = OpenMenu()) {
    for (const QAction* action : menu->actions()) {
      // The id is the one OpenSystemMenu stored as the action's data; separators carry none and
      // are listed with 0.
      entries.push_back({action->isSeparator() ? 0 : action->data().toInt(), ToUtf8(action->text()),
                         action->isSeparator()});
    }
  }
  return entries;
}

bool ChooseSystemMenuItem(int id) {
  QtDialog* dialog = Front();
  if (dialog == nullptr) return false;
  if (OpenMenu() == nullptr) dialog->OpenSystemMenu(dialog->mapToGlobal(QPoint(0, 0)));
  // Looked up again, since OpenSystemMenu makes a new menu, or none when the dialog has no system
  // menu.
  QMenu* menu = OpenMenu();
  if (menu == nullptr) return false;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && action->data().toInt() == id) {
      // Triggering an action from code does not close its popup, so the menu is hidden first, as
      // after a user's choice.
      menu->hide();
      action->trigger();
      return true;
    }
  }
  return false;
}

// Saves a PNG of the whole screen, not just the dialog, so menus and boxes on top of it show too.
// If the window is not exposed in time, the picture is taken anyway; false means no front dialog,
// no screen or a failed save.
bool SaveScreenshot(const std::string& path) {
  QtDialog* dialog = Front();
  if (dialog == nullptr) return false;
  QElapsedTimer waited;
  waited.start();
  while (!(dialog->windowHandle() != nullptr && dialog->windowHandle()->isExposed()) &&
         waited.elapsed() < kExposeTimeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // One more pass, so that paint events queued by the expose are handled before the grab.
  QCoreApplication::processEvents();
  QScreen* screen = dialog->screen();
  return screen != nullptr && screen->grabWindow(0).save(ToQString(path), "PNG");
}

}  // namespace qv::ui::testing
