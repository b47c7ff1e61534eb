// The look of the dialogs' controls (Qt backend): the toolkit's style, with the keyboard focus
// marked as on the original platform.
#pragma once

#include <QProxyStyle>

namespace qv::ui {

// The focused push button or check box carries a dotted rectangle in the text colour, however the
// focus got there. The toolkit's own mark, a faint outline shown only after a key moved the focus,
// is hard to see on a button that is also drawn as the default one.
class DialogStyle final : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};

}  // namespace qv::ui
