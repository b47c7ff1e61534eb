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
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "platform/ui/dispatcher.h"
#include "platform/ui/qt/caption_room.h"
#include "platform/ui/qt/coalesced_label.h"
#include "platform/ui/qt/dialog_window_impl.h"
#include "platform/ui/qt/qt_message_box.h"
#include "platform/ui/qt/qt_text.h"
#include "platform/ui/qt/x11_connection.h"
#include "platform/ui/testing/qt/testing.h"
#include "platform/ui/testing/qt/testing_x11.h"

namespace qv::ui::testing {
namespace {

// How long SaveScreenshot waits for the window system to map and place the dialog, and then for
// the window manager to draw its frame; and the screen around the dialogs that it keeps.
constexpr int kExposeTimeoutMs = 5000;
constexpr int kFramePaintMs = 200;
constexpr int kScreenshotMargin = 12;
// How long TypeKey and ClickScreen wait for their input to come back from the window system.
constexpr int kInputTimeoutMs = 5000;
// WaitUntil sleeps between events, so this tick bounds how late it notices a passed deadline or a
// condition that no event announces: about 5 ms, unless handling an event takes longer.
constexpr int kWaitTickMs = 5;
// How long WaitUntilTextsShown lets the toolkit run: many paint intervals.
constexpr int kTextsShownTimeoutMs = 2000;
// The most one call may spend on events before WaitUntilTextsShown looks at the texts and its
// deadline again.
constexpr int kTextsShownSliceMs = 10;

// Null when the dialog has no window at the moment, so callers test the result before they use it.
QtDialog* WidgetOf(const Dialog& dialog) {
  DialogWindow* window = Dispatcher::WindowOf(dialog);
  return window != nullptr ? &window->GetImpl() : nullptr;
}

// Both steps may come up empty, no dialog in front or one without a window, and both give null.
// The functions below build on that and answer with false, zero or an empty value.
QtDialog* Front() {
  const Dialog* dialog = Dispatcher::FrontDialog();
  return dialog != nullptr ? WidgetOf(*dialog) : nullptr;
}

// An identifier that the front dialog does not have gives null just as a missing dialog does. The
// pointer stays owned by the dialog's control list, so it must not be kept beyond the dialog.
QWidget* FrontControl(int id) {
  QtDialog* dialog = Front();
  QtDialog::Control* control = dialog != nullptr ? dialog->FindControl(id) : nullptr;
  return control != nullptr ? control->widget.get() : nullptr;
}

// A window behind a modal box or dialog takes no input.
bool HeldByModal(const QWidget* window) {
  // With no modal window up, nothing is held. The modal window itself is not held either, so the
  // controls of the dialog in front can still be clicked.
  const QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr && modal != window;
}

// Keys go where the user's would: to the modal window in front (a box, when one is up).
QWidget* KeyTarget() {
  QWidget* window = QApplication::activeModalWidget();
  if (window == nullptr) window = Front();
  if (window == nullptr) return nullptr;
  // A window in which no widget has the focus takes the key itself, so that its own key handling
  // still sees it.
  QWidget* focus = window->focusWidget();
  return focus != nullptr ? focus : window;
}

// Hands the key straight to the widget with sendEvent, past the window system: the press has been
// handled in full when the call returns. The release goes to whatever is the target by then, which
// may be another window than the one that got the press.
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
  // Labels and edit fields report their contents rectangle. Buttons have to ask the style, since
  // the border, the bevel or the check mark takes its share of the widget.
  const auto* button = qobject_cast<const QAbstractButton*>(&widget);
  if (button == nullptr) return widget.contentsRect();
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  const auto* pushButton = qobject_cast<const QPushButton*>(button);
  // A style may draw a default button with a wider border, which leaves less room, so the option
  // has to carry that state as the painted button does.
  if (pushButton != nullptr && pushButton->isDefault()) {
    option.features |= QStyleOptionButton::DefaultButton;
  }
  // Every button that is not a push button is measured as a check box.
  return widget.style()->subElementRect(
      pushButton != nullptr ? QStyle::SE_PushButtonContents : QStyle::SE_CheckBoxContents, &option,
      button);
}

// QtDialog declares no meta-object of its own, so qobject_cast cannot pick it out and dynamic_cast
// does. A null window gives null, which CurrentKeyboardFocus relies on when no window is active.
const QtDialog* DialogOfWindow(const QWidget* window) {
  return dynamic_cast<const QtDialog*>(window);
}

// The running dialog whose native window has the id.
const Dialog* DialogOfNativeWindow(WId id) {
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    const QtDialog* dialog = DialogOfWindow(window);
    // A top-level widget has no window handle until its native window is created; such a dialog
    // cannot be the one looked for and is passed over.
    if (dialog != nullptr && dialog->windowHandle() != nullptr &&
        dialog->windowHandle()->winId() == id) {
      return &dialog->FrameworkDialog();
    }
  }
  return nullptr;
}

// The switch has no default case, so a compiler that checks enumerations can point out a key added
// without a mapping. Key_unknown is reached only by a value outside the enumeration.
Qt::Key QtKey(Key key) {
  switch (key) {
    case Key::Enter: return Qt::Key_Return;
    case Key::Escape: return Qt::Key_Escape;
    case Key::Tab: return Qt::Key_Tab;
    case Key::Space: return Qt::Key_Space;
    case Key::F1: return Qt::Key_F1;
    case Key::F10: return Qt::Key_F10;
    case Key::Menu: return Qt::Key_Menu;
  }
  return Qt::Key_unknown;
}

// Without a window system of its own (offscreen), input arrives as the toolkit's platform layer
// would hand it on: to a window, which drops it while a modal window holds it.
bool SendKeyToActiveWindow(Key key) {
  QWindow* window = QGuiApplication::focusWindow();
  if (window == nullptr) return false;
  QKeyEvent press(QEvent::KeyPress, QtKey(key), Qt::NoModifier);
  QCoreApplication::sendEvent(window, &press);
  // The press may have closed the window or moved the focus, so the release asks for the focus
  // window again. If none is left, the key still counts as sent, because the press was delivered.
  window = QGuiApplication::focusWindow();
  if (window == nullptr) return true;
  QKeyEvent release(QEvent::KeyRelease, QtKey(key), Qt::NoModifier);
  QCoreApplication::sendEvent(window, &release);
  return true;
}

bool SendClickToWindowAt(QPoint point) {
  QWindow* window = QGuiApplication::topLevelAt(point);
  if (window == nullptr) return false;
  const QPointF local = window->mapFromGlobal(point);
  // The button state in a mouse event is the one after the event: the left button is down in the
  // press and no longer in the release, although both name it as their cause.
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, local, QPointF(point), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
  }
  return true;
}

// Sends X11 input and waits until this program has read it back.
template <typename Send>
bool ThroughXServer(xcb_connection_t* connection, Send send) {
  // The watcher is made before anything is sent, so that it is already in place when the release
  // comes back. It lives until the wait ends, and the condition refers to it.
  const x11::ReleaseWatcher watcher(connection);
  send();
  return WaitUntil([&watcher] { return watcher.Released(); }, kInputTimeoutMs);
}

// Counts one control's paints, and its dialog's paints and layout requests.
class RepaintCounter final : public QObject {
 public:
  // Two filters are needed because the control's window gets paint and layout events of its own,
  // which do not pass through the control.
  explicit RepaintCounter(QWidget& control) : control(&control) {
    control.installEventFilter(this);
    control.window()->installEventFilter(this);
  }

  // Turns null by itself when the widget is destroyed, so neither the filter nor Repaints touches
  // a dead control.
  const QPointer<QWidget> control;
  RepaintCount count{0, 0, 0};

 protected:
  // Returns false throughout, so the events go on to their widgets and counting changes nothing. A
  // layout request counts whichever of the two watched objects receives it, while paints are told
  // apart by object.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched == control) ++count.paints;
    if (event->type() == QEvent::Paint && control != nullptr && watched == control->window()) {
      ++count.dialogPaints;
    }
    if (event->type() == QEvent::LayoutRequest) ++count.layoutRequests;
    return false;
  }
};

// The one counter CountRepaints started last; a filter goes from the widgets it watches with it.
std::unique_ptr<RepaintCounter> g_repaintCounter;

// The popup object may exist without being shown, so only a visible one counts as open.
QMenu* OpenMenu() {
  QtDialog* dialog = Front();
  QMenu* menu = dialog != nullptr ? dialog->SystemMenuPopup() : nullptr;
  return menu != nullptr && menu->isVisible() ? menu : nullptr;
}

}  // namespace

// QAbstractButton::click() does not care about modal windows, so the check for one is made here,
// as a user's click would not get through. The click's handlers run before this returns; false
// means that nothing was clicked.
bool ClickControl(int id) {
  auto* button = qobject_cast<QAbstractButton*>(FrontControl(id));
  if (button == nullptr || !button->isEnabled() || HeldByModal(button->window())) return false;
  button->click();
  return true;
}

void ClickCloseBox() {
  // close() sends the dialog a close event, so the request passes through QtDialog::closeEvent as
  // one from the window manager does.
  if (QtDialog* dialog = Front()) dialog->close();
}

// Writes through the accessibility interface, the way an assistive tool does, and not by typing.
// False when the control is not an edit field or offers no such interface.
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
  // Enter, Escape, Tab and Space carry the character that a keyboard would deliver with them; F1,
  // F10 and Menu produce none, so their text stays empty.
  switch (key) {
    case Key::Enter: SendKey(Qt::Key_Return, qtModifiers, QStringLiteral("\r")); break;
    case Key::Escape: SendKey(Qt::Key_Escape, qtModifiers, QString(QChar(0x1B))); break;
    case Key::Tab: SendKey(Qt::Key_Tab, qtModifiers, QStringLiteral("\t")); break;
    case Key::Space: SendKey(Qt::Key_Space, qtModifiers, QStringLiteral(" ")); break;
    case Key::F1: SendKey(Qt::Key_F1, qtModifiers, {}); break;
    case Key::F10: SendKey(Qt::Key_F10, qtModifiers, {}); break;
    case Key::Menu: SendKey(Qt::Key_Menu, qtModifiers, {}); break;
  }
}

void TypeText(std::string_view text) {
  // Qt numbers the letter keys by their capitals, so "a" goes out as key 0x41 (Key_A) with the
  // text "a". The text is what an edit field inserts, which is why case survives although no Shift
  // is reported. Each UTF-16 unit makes a press and release of its own.
  for (const QChar character : ToQString(text)) {
    SendKey(static_cast<Qt::Key>(character.toUpper().unicode()), Qt::NoModifier,
            QString(character));
  }
}

// Unlike PressKey, which picks the receiving widget itself, this lets the window system or the
// toolkit's focus window decide where the key goes. False when the input did not come back in time
// or, off X11, when no window has the focus.
bool TypeKey(Key key) {
  if (xcb_connection_t* connection = x11::Connection()) {
    return ThroughXServer(connection, [key] { x11::FakeKey(key); });
  }
  return SendKeyToActiveWindow(key);
}

// The point is in screen coordinates, and whatever window lies there gets the click. False when
// the release was not seen in time or, off X11, when there is no window at the point.
bool ClickScreen(int x, int y) {
  if (xcb_connection_t* connection = x11::Connection()) {
    return ThroughXServer(connection, [x, y] { x11::FakeClick(QPoint(x, y)); });
  }
  return SendClickToWindowAt(QPoint(x, y));
}

// Asks the framework's window for the text, where ShownText reads the label on the screen. For a
// static text the two can differ for a while, because the label takes up new text at its own pace.
std::string GetItemText(int id) {
  const Dialog* dialog = Dispatcher::FrontDialog();
  const DialogWindow* window = dialog != nullptr ? Dispatcher::WindowOf(*dialog) : nullptr;
  return window != nullptr ? window->GetItemText(id) : "";
}

// An unknown identifier and a control that is not a check box give 0 too, the same as an unchecked
// box.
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

// The name that a screen reader would be told, as the toolkit works it out; empty when there is no
// such control.
std::string AccessibleName(int id) {
  QWidget* widget = FrontControl(id);
  QAccessibleInterface* accessible =
      widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  return accessible != nullptr ? ToUtf8(accessible->text(QAccessible::Name)) : "";
}

std::string ShownText(int id) {
  const auto* label = qobject_cast<const QLabel*>(FrontControl(id));
  return label != nullptr ? ToUtf8(label->text()) : "";
}

bool WaitUntilTextsShown() {
  const QtDialog* dialog = Front();
  if (dialog == nullptr) return false;
  const auto allShown = [dialog] {
    const std::vector<QtDialog::Control>& controls = dialog->Controls();
    return std::all_of(controls.begin(), controls.end(), [](const QtDialog::Control& control) {
      // Only static texts are paced, and the cast below depends on each control of this kind being
      // a CoalescedLabel.
      if (control.kind != ControlKind::Text) return true;
      const auto& label = static_cast<const CoalescedLabel&>(*control.widget);
      return label.text() == label.Text();
    });
  };
  QElapsedTimer waited;
  waited.start();
  // Events already posted are handled in any case, so that what follows starts from a settled
  // window.
  QCoreApplication::processEvents();
  // Each call returns once nothing is pending, or after its slice, so the loop polls instead of
  // sleeping. A text that is never shown ends it at the time limit.
  while (!allShown() && waited.elapsed() < kTextsShownTimeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, kTextsShownSliceMs);
  }
  // Looks once more instead of reporting a timeout, because the last slice may have brought the
  // texts up just as the time ran out.
  return allShown();
}

void CountRepaints(int id) {
  QWidget* control = FrontControl(id);
  // The new counter starts at zero and replaces the previous one, whose filters end with it. An
  // identifier without a control leaves no counter at all.
  g_repaintCounter = control != nullptr ? std::make_unique<RepaintCounter>(*control) : nullptr;
}

// Compares the widget and not the identifier: if another dialog has come to the front, its control
// with the same identifier gives zeros and not the counts of the first dialog's.
RepaintCount Repaints(int id) {
  const QWidget* control = FrontControl(id);
  return g_repaintCounter != nullptr && control != nullptr && g_repaintCounter->control == control
             ? g_repaintCounter->count
             : RepaintCount{0, 0, 0};
}

int FocusedControl() {
  const QtDialog* dialog = Front();
  // This is the focus within the dialog, which it keeps while another window is active;
  // CurrentKeyboardFocus tells where keys really go. A focused widget that is not in the control
  // list gives 0, like no focus.
  const QWidget* focus = dialog != nullptr ? dialog->focusWidget() : nullptr;
  if (focus == nullptr) return 0;
  for (const QtDialog::Control& control : dialog->Controls()) {
    if (control.widget.get() == focus) return control.id;
  }
  return 0;
}

std::vector<ControlInfo> Controls() {
  std::vector<ControlInfo> controls;
  const QtDialog* dialog = Front();
  if (dialog == nullptr) return controls;
  for (const QtDialog::Control& control : dialog->Controls()) {
    const QWidget& widget = *control.widget;
    QString text;
    // At most one of the three casts fits a widget; a control that is none of them, or a label
    // that holds only a picture, keeps an empty text.
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) text = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) text = button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) text = edit->text();
    const QFontMetrics metrics(widget.font());
    const QRect room = TextRoom(widget);
    // Puts the size the text needs in the control's font beside the room its look leaves, width
    // first and then height, so that a caller can find clipped texts by comparing the pairs.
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

// The window without its frame; FrameGeometry gives it with the frame. A dialog without a window
// gives an empty rectangle.
Rect WindowGeometry(const Dialog& dialog) {
  const QtDialog* widget = WidgetOf(dialog);
  return widget != nullptr ? ToRect(widget->geometry()) : Rect{0, 0, 0, 0};
}

Rect ScreenGeometry() {
  const QtDialog* dialog = Front();
  const QScreen* screen = dialog != nullptr ? dialog->screen() : QGuiApplication::primaryScreen();
  // This is the work area, without panels and docks, and not the full screen: the same area that
  // WindowPlacement keeps dialogs within.
  return ToRect(screen->availableGeometry());
}

Rect FrameGeometry(const Dialog& dialog) {
  const QtDialog* widget = WidgetOf(dialog);
  // Read from the native window, which must exist by now: the dialog has to have been opened.
  return widget != nullptr ? ToRect(widget->windowHandle()->frameGeometry()) : Rect{0, 0, 0, 0};
}

bool WindowPlaced(const Dialog& dialog) {
  const QtDialog* widget = WidgetOf(dialog);
  return widget != nullptr && widget->Placement().Placed();
}

WindowRole WindowRoleOf(const Dialog& dialog) {
  const QtDialog* widget = WidgetOf(dialog);
  if (widget == nullptr || widget->windowHandle() == nullptr) return {false, false, nullptr};
  const QWindow& window = *widget->windowHandle();
  if (xcb_connection_t* connection = x11::Connection()) {
    // On X11 the role is read back from the display, so the answer is what the window manager sees
    // and not what the toolkit was asked for.
    const x11::WindowRole role =
        x11::ReadWindowRole(connection, static_cast<xcb_window_t>(window.winId()));
    // The second value can be true while the owner is null: the window is transient for one that
    // does not belong to a QtDialog.
    return {role.normal, role.transientFor.has_value(),
            role.transientFor ? DialogOfNativeWindow(*role.transientFor) : nullptr};
  }
  const QWindow* owner = window.transientParent();
  // A plain top-level window does not count as transient even if the toolkit knows a parent for
  // it, so here a window is never both normal and transient.
  const bool transient = window.type() != Qt::Window && owner != nullptr;
  return {window.type() == Qt::Window, transient,
          transient ? DialogOfNativeWindow(owner->winId()) : nullptr};
}

KeyboardFocus CurrentKeyboardFocus() {
  const QWidget* active = QApplication::activeWindow();
  if (xcb_connection_t* connection = x11::Connection()) {
    // Where the X server sends keys now; the toolkit may learn of it only later.
    const xcb_window_t focused = x11::KeyboardFocusWindow(connection);
    // Drops the toolkit's answer altogether: when the X focus is in none of this program's visible
    // windows, the result must be empty and not the window that Qt still believes active.
    active = nullptr;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
      // internalWinId only reads the identifier, where winId would create a native window for a
      // widget that has none and so change what is being observed.
      if (window->isVisible() && window->internalWinId() == focused) active = window;
    }
  }
  KeyboardFocus focus{nullptr, qobject_cast<const QMessageBox*>(active) != nullptr, 0};
  const QtDialog* dialog = DialogOfWindow(active);
  if (dialog == nullptr) return focus;
  focus.dialog = &dialog->FrameworkDialog();
  const QWidget* focused = QApplication::focusWidget();
  if (focused != nullptr && focused->window() == dialog) {
    // -1 stands until a listed control matches: the focus is in the dialog, but on a widget that
    // is not one of its controls. 0 means that no widget of the dialog has it.
    focus.control = -1;
    for (const QtDialog::Control& control : dialog->Controls()) {
      if (control.widget.get() == focused) focus.control = control.id;
    }
  }
  return focus;
}

int DefaultButton() {
  const QtDialog* dialog = Front();
  if (dialog == nullptr) return 0;
  for (const QtDialog::Control& control : dialog->Controls()) {
    // Reads the button's current default state, which can move with the focus, and not what the
    // template says.
    const auto* button = qobject_cast<const QPushButton*>(control.widget.get());
    if (button != nullptr && button->isDefault()) return control.id;
  }
  return 0;
}

Image ControlImage(int id) {
  QWidget* widget = FrontControl(id);
  if (widget == nullptr) return {0, 0, {}};
  // grab() has the widget paint itself into a pixmap, so windows lying over it do not show. The
  // size is in device pixels: a 20 by 10 control on a screen with a scale of 2 gives 40 by 20, or
  // 800 values.
  const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  Image result{image.width(), image.height(), {}};
  result.pixels.reserve(static_cast<std::size_t>(image.width()) * image.height());
  for (int y = 0; y < image.height(); ++y) {
    // Going through the start of each line keeps the result packed, width times height values,
    // whatever distance the image keeps between its lines.
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    result.pixels.insert(result.pixels.end(), line, line + image.width());
  }
  return result;
}

FontInfo FrontDialogFont() {
  const QtDialog* dialog = Front();
  if (dialog == nullptr) return {};
  // pixelSize is -1 for a font that was set in points, so a real size here also shows that the
  // font was set in pixels.
  return {ToUtf8(dialog->font().family()), dialog->font().pixelSize()};
}

std::optional<FontInfo> MessageBoxFont() {
  const auto* box = qobject_cast<const QMessageBox*>(QApplication::activeModalWidget());
  // The toolkit gives the label with the box's main text this object name; the box's other labels,
  // such as the icon's, must not be taken for it.
  const auto* text =
      box != nullptr ? box->findChild<const QLabel*>(QStringLiteral("qt_msgbox_label")) : nullptr;
  if (text == nullptr) return std::nullopt;
  return FontInfo{ToUtf8(text->font().family()), text->font().pixelSize()};
}

std::optional<BoxGeometry> MessageBoxGeometry() {
  // QtMessageBox has no meta-object of its own, so dynamic_cast is needed to tell it from a plain
  // QMessageBox, which has no placement to report.
  const auto* box = dynamic_cast<const QtMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || box->windowHandle() == nullptr) return std::nullopt;
  return BoxGeometry{ToRect(box->geometry()), ToRect(box->windowHandle()->frameGeometry()),
                     box->Placement().Placed()};
}

int CaptionTextWidth(std::string_view caption) {
  // Measured in the caption's font, which need not be the font of the dialog's contents.
  return QFontMetrics(CaptionFont()).horizontalAdvance(ToQString(caption));
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  // Wakes the wait for events now and then, for the clock and for conditions that no event of
  // this program's own marks.
  QTimer tick;
  tick.start(kWaitTickMs);
  QElapsedTimer waited;
  waited.start();
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0. Events are handled between tests, so the condition may depend on their effects.
  while (!condition()) {
    if (waited.elapsed() >= timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void HandleEventsFor(int ms) {
  // The condition never holds, so the wait runs its full time and its result says nothing.
  WaitUntil([] { return false; }, ms);
}

std::vector<int> WindowIconSizes() {
  std::vector<int> sizes;
  if (const QtDialog* dialog = Front()) {
    for (const QSize& size : dialog->windowIcon().availableSizes()) sizes.push_back(size.width());
  }
  return sizes;
}

int IconControlSize() {
  const QtDialog* dialog = Front();
  if (dialog == nullptr) return 0;
  for (const QtDialog::Control& control : dialog->Controls()) {
    if (control.kind == ControlKind::Icon) {
      // The cast depends on icon controls being labels. Only the first one counts, and a label
      // without a picture gives 0, as a dialog without an icon control does.
      return static_cast<const QLabel&>(*control.widget).pixmap().width();
    }
  }
  return 0;
}

void RightClickBackground() {
  QtDialog* dialog = Front();
  if (dialog == nullptr) return;
  const QPoint pos(1, 1);
  // Sent to the dialog itself, so it reaches the dialog's own handler whatever lies at that point.
  // The event needs the position twice, in the dialog and on the screen, as the popup opens in
  // screen coordinates.
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, dialog->mapToGlobal(pos));
  QCoreApplication::sendEvent(dialog, &event);
}

bool SystemMenuOpen() { return OpenMenu() != nullptr; }

std::vector<SystemMenu::Item> SystemMenuEntries() {
  std::vector<SystemMenu::Item> entries;
  if (const QMenu* menu = OpenMenu()) {
    for (const QAction* action : menu->actions()) {
      // Each action carries its identifier as its data; a separator is reported as 0 whatever its
      // data says.
      entries.push_back({action->isSeparator() ? 0 : action->data().toInt(), ToUtf8(action->text()),
                         action->isSeparator()});
    }
  }
  return entries;
}

bool ChooseSystemMenuItem(int id) {
  QtDialog* dialog = Front();
  if (dialog == nullptr) return false;
  // A menu that is already open is used as it stands. Otherwise it is opened at the dialog's top
  // left corner, and the next line checks that it really came up.
  if (OpenMenu() == nullptr) dialog->OpenSystemMenu(dialog->mapToGlobal(QPoint(0, 0)));
  QMenu* menu = OpenMenu();
  if (menu == nullptr) return false;
  for (QAction* action : menu->actions()) {
    // Data that is not set reads as 0, so without the first test a separator could pass for an
    // entry with the identifier 0.
    if (!action->isSeparator() && action->data().toInt() == id) {
      // Triggering an action from code does not close its menu as a click does, so the menu is
      // hidden first and the command finds it gone. If no entry matches, the menu stays open.
      menu->hide();
      action->trigger();
      return true;
    }
  }
  return false;
}

bool SaveScreenshot(const std::string& path) {
  const QtDialog* front = Front();
  if (front == nullptr ||
      !WaitUntil([front] { return front->Placement().Placed(); }, kExposeTimeoutMs)) {
    return false;
  }
  // The window manager draws the frames in a process of its own.
  HandleEventsFor(kFramePaintMs);
  QRect area;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (DialogOfWindow(window) != nullptr && window->isVisible()) {
      // Uniting with an empty rectangle gives the other one, so the area grows from nothing to
      // cover the frames of all visible dialogs, owners behind the front one included.
      area |= window->windowHandle()->frameGeometry();
    }
  }
  QScreen* screen = front->screen();
  // Cut to the screen after the margin is added. A frame at (5, 100) of 300 by 200 grows to (-7,
  // 88) of 324 by 224, and on a large enough screen that starts at (0, 0) it ends as (0, 88) of
  // 317 by 224.
  area =
      area.adjusted(-kScreenshotMargin, -kScreenshotMargin, kScreenshotMargin, kScreenshotMargin) &
      screen->geometry();
  // Window 0 stands for the whole screen, which brings in the frames that a grab of the dialog
  // alone would lack. The result is false when the grab came back empty or the file could not be
  // written.
  return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .save(ToQString(path), "PNG");
}

}  // namespace qv::ui::testing
