#include "platform/ui/qt/qt_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "platform/ui/dialog.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/icon.h"
#include "platform/ui/ids.h"
#include "platform/ui/qt/icons_qt.h"
#include "platform/ui/qt/qt_text.h"

namespace qv::ui {
namespace {

using testing::ControlKind;

constexpr auto kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// An icon control shows the big (32-pixel) image of its icon.
constexpr int kIconControlSize = 32;
// The templates were laid out for MS Sans Serif, whose capitals are narrower than Liberation
// Sans's: a static text that would pass its box is set up to this much tighter per character,
// so that it ends this far inside the box, as the narrower font's did.
constexpr qreal kMaxTightening = 0.5;
constexpr qreal kFitMargin = 2.0;

QString FontFamily(std::string_view face) {
  // Liberation Sans is the closest free match of MS Sans Serif.
  return face == "MS Sans Serif" ? QStringLiteral("Liberation Sans") : ToQString(face);
}

// The template's font at the screen's resolution, its pixel height rounded as Windows rounds it.
QFont DialogFont(const res::DialogTemplate& dialogTemplate) {
  QFont font(FontFamily(dialogTemplate.fontFace));
  font.setStyleHint(QFont::SansSerif);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  font.setPixelSize(qRound(dialogTemplate.fontPointSize * dpi / 72.0));
  return font;
}

Qt::WindowFlags WindowFlags(const res::DialogTemplate& dialogTemplate) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if ((dialogTemplate.style & res::WS_CAPTION) == res::WS_CAPTION) flags |= Qt::WindowTitleHint;
  if ((dialogTemplate.style & res::WS_SYSMENU) != 0) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  return flags;
}

QRect ToQRect(Rect rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// Tightens the letter spacing of a label whose text would pass its width.
void FitText(QLabel& label, const QFont& dialogFont) {
  QFont font = dialogFont;
  const QString text = label.text();
  const qreal width = QFontMetricsF(font).horizontalAdvance(text);
  const qreal room = label.contentsRect().width();
  if (width > room && !text.isEmpty()) {
    const qreal tightening = (width - room + kFitMargin) / static_cast<qreal>(text.size());
    font.setLetterSpacing(QFont::AbsoluteSpacing, -std::min(tightening, kMaxTightening));
  }
  label.setFont(font);
}

}  // namespace

QtDialog::QtDialog(Dialog& dialog, const res::DialogTemplate& dialogTemplate, QWidget* owner)
    : QDialog(owner, WindowFlags(dialogTemplate)), m_dialog(dialog) {
  setFont(DialogFont(dialogTemplate));
  const QFontMetrics metrics(font());
  m_base = BaseUnitsFromFont(metrics.horizontalAdvance(QLatin1String(kAlphabet)), metrics.height());
  const Rect client = DialogUnitsToPixels(
      {dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy}, m_base);
  setFixedSize(client.width, client.height);
  setWindowTitle(ToQString(dialogTemplate.caption));
  setWindowModality(Qt::WindowModal);
  installEventFilter(this);
  for (const res::ControlTemplate& control : dialogTemplate.controls) CreateControl(control);
  NameEditFieldsByLabels();
}

QtDialog::~QtDialog() = default;

void QtDialog::CreateControl(const res::ControlTemplate& control) {
  QRect geometry =
      ToQRect(DialogUnitsToPixels({control.x, control.y, control.cx, control.cy}, m_base));
  std::unique_ptr<QWidget> widget;
  QLabel* textLabel = nullptr;
  ControlKind kind = ControlKind::Text;
  switch (control.controlClass) {
    case res::ControlClass::Button: {
      std::unique_ptr<QAbstractButton> button;
      if ((control.style & res::BS_TYPEMASK) == res::BS_AUTOCHECKBOX) {
        button = std::make_unique<QCheckBox>(this);
        kind = ControlKind::CheckBox;
      } else {
        auto pushButton = std::make_unique<QPushButton>(this);
        // The dialog routes Enter itself (keyPressEvent), as the dialog manager does.
        pushButton->setAutoDefault(false);
        pushButton->setDefault((control.style & res::BS_TYPEMASK) == res::BS_DEFPUSHBUTTON);
        button = std::move(pushButton);
        kind = ControlKind::PushButton;
      }
      button->setText(ToQString(control.text));
      connect(button.get(), &QAbstractButton::clicked, this,
              [this, id = control.id] { PostCommand(id); });
      widget = std::move(button);
      break;
    }
    case res::ControlClass::Edit: {
      auto edit = std::make_unique<QLineEdit>(this);
      edit->setFrame((control.style & res::WS_BORDER) != 0);
      widget = std::move(edit);
      kind = ControlKind::Edit;
      break;
    }
    case res::ControlClass::Static: {
      auto label = std::make_unique<QLabel>(this);
      if ((control.style & res::SS_TYPEMASK) == res::SS_ICON) {
        const QPixmap image = IcoImage(LoadIcon(control.iconId).IcoData(), kIconControlSize);
        label->setPixmap(image);
        if (!image.isNull()) geometry.setSize(image.size());
        kind = ControlKind::Icon;
      } else {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setText(ToQString(control.text));
        textLabel = label.get();
      }
      widget = std::move(label);
      break;
    }
  }
  const bool tabStop = (control.style & res::WS_TABSTOP) != 0;
  widget->setFocusPolicy(kind == ControlKind::Text || kind == ControlKind::Icon ? Qt::NoFocus
                         : tabStop                                              ? Qt::StrongFocus
                                                                                : Qt::ClickFocus);
  widget->setEnabled((control.style & res::WS_DISABLED) == 0);
  if ((control.style & res::WS_VISIBLE) == 0) widget->hide();
  widget->setGeometry(geometry);
  widget->installEventFilter(this);
  if (textLabel != nullptr) FitText(*textLabel, font());
  m_controls.push_back({control.id, kind, std::move(widget), 0});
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

void QtDialog::SetControlText(Control& control, const QString& text) {
  ++control.textWrites;
  switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
      static_cast<QAbstractButton&>(*control.widget).setText(text);
      break;
    case ControlKind::Edit:
      static_cast<QLineEdit&>(*control.widget).setText(text);
      break;
    case ControlKind::Text: {
      auto& label = static_cast<QLabel&>(*control.widget);
      label.setText(text);
      FitText(label, font());
      break;
    }
    case ControlKind::Icon:
      break;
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
    case Qt::Key_Enter:
      PostCommand(FocusedPushButton().value_or(IDOK));
      return;
    case Qt::Key_Escape:
      PostCommand(IDCANCEL);
      return;
    case Qt::Key_F1:
      if (modifiers == Qt::NoModifier) PostCommand(ID_HELP);
      return;
    case Qt::Key_Menu:
      OpenSystemMenu(mapToGlobal(QPoint(0, 0)));
      return;
    case Qt::Key_F10:
      if (modifiers == Qt::ShiftModifier) {
        OpenSystemMenu(mapToGlobal(QPoint(0, 0)));
        return;
      }
      break;
    default:
      break;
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

// Watches the dialog and its controls. The Menu key opens the system menu through keyPressEvent,
// so the keyboard's context-menu event is dropped; while blocked, so is every key.
bool QtDialog::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ContextMenu:
      return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
      return m_keyboardBlocked;
    case QEvent::ShortcutOverride:
      // Claimed, so no shortcut fires; the key event that follows is then dropped.
      if (m_keyboardBlocked) event->accept();
      return m_keyboardBlocked;
    default:
      return QDialog::eventFilter(watched, event);
  }
}

}  // namespace qv::ui
