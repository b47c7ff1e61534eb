/*
 * Builds the widget for one template entry. The control class and the type bits of the style
 * choose the widget and its ControlKind; the steps after the switch then apply focus, enabled
 * state, visibility and geometry to whichever widget came out. The kind travels with the widget,
 * so later code can tell what it holds.
 */
#include "platform/ui/qt/controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "platform/ui/icon.h"
#include "platform/ui/ids.h"
#include "platform/ui/qt/coalesced_label.h"
#include "platform/ui/qt/icons.h"
#include "platform/ui/qt/qt_text.h"

namespace qv::ui {
namespace {

// An icon control shows the big (32-pixel) image of its icon.
constexpr int kIconControlSize = 32;

QRect ToQRect(Rect rect) { return {rect.x, rect.y, rect.width, rect.height}; }

}  // namespace

MadeControl MakeControl(QWidget& dialog, const ControlTemplate& control, BaseUnits base) {
  QRect geometry =
      ToQRect(DialogUnitsToPixels({control.x, control.y, control.cx, control.cy}, base));
  std::unique_ptr<QWidget> widget;
  // Left at Text only by the branch that makes a CoalescedLabel. ControlText in dialog_window.cpp
  // casts on this kind without a check, so a new kind of widget must set its own.
  ControlKind kind = ControlKind::Text;
  switch (control.controlClass) {
    case ControlClass::Button: {
      std::unique_ptr<QAbstractButton> button;
      // The type is a number within the masked bits, not a flag, so it is compared whole. Any
      // button type other than BS_AUTOCHECKBOX becomes a push button.
      if ((control.style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        button = std::make_unique<QCheckBox>(&dialog);
        kind = ControlKind::CheckBox;
      } else {
        auto pushButton = std::make_unique<QPushButton>(&dialog);
        // The dialog routes Enter itself (keyPressEvent), as the dialog manager does.
        pushButton->setAutoDefault(false);
        pushButton->setDefault((control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        button = std::move(pushButton);
        kind = ControlKind::PushButton;
      }
      button->setText(ToQString(control.text));
      widget = std::move(button);
      break;
    }
    case ControlClass::Edit: {
      auto edit = std::make_unique<QLineEdit>(&dialog);
      edit->setFrame((control.style & WS_BORDER) != 0);
      widget = std::move(edit);
      kind = ControlKind::Edit;
      break;
    }
    case ControlClass::Static: {
      if ((control.style & SS_TYPEMASK) == SS_ICON) {
        auto label = std::make_unique<QLabel>(&dialog);
        const QPixmap image = IcoImage(LoadIcon(control.iconId).IcoData(), kIconControlSize);
        label->setPixmap(image);
        // The image's own size replaces the template's; without an image the template's rectangle
        // stays.
        if (!image.isNull()) geometry.setSize(image.size());
        widget = std::move(label);
        kind = ControlKind::Icon;
      } else {
        widget = std::make_unique<CoalescedLabel>(&dialog, ToQString(control.text));
      }
      break;
    }
  }
  const bool tabStop = (control.style & WS_TABSTOP) != 0;
  // Text and icons take no focus even with WS_TABSTOP. Other controls take it by Tab or click with
  // that style, and by click alone without it.
  widget->setFocusPolicy(kind == ControlKind::Text || kind == ControlKind::Icon ? Qt::NoFocus
                         : tabStop                                              ? Qt::StrongFocus
                                                                                : Qt::ClickFocus);
  widget->setEnabled((control.style & WS_DISABLED) == 0);
  // An explicit hide is remembered by Qt, so the control stays hidden when its dialog is shown.
  if ((control.style & WS_VISIBLE) == 0) widget->hide();
  widget->setGeometry(geometry);
  // A static text's size is the template's whatever it shows, so a new text asks for no layout.
  if (kind == ControlKind::Text) widget->setFixedSize(geometry.size());
  // The widget is also a Qt child of dialog, so the pointer must be destroyed first: that takes
  // the widget off its parent's list, whereas a parent that goes first deletes it and leaves the
  // pointer dangling.
  return {kind, std::move(widget)};
}

}  // namespace qv::ui
