#include "platform/ui/qt/dialog_style.h"

#include <QPainter>
#include <QPen>
#include <QStyleOption>

namespace qv::ui {
namespace {

// Every other pixel of the rectangle's edge, as the window system's focus rectangle.
void DrawFocusRect(const QStyleOption& option, const QRect& rect, QPainter& painter) {
  QPen pen(option.palette.color(QPalette::WindowText), 1);
  pen.setCosmetic(true);
  pen.setDashPattern({1, 1});
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.restore();
}

}  // namespace

void DialogStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
  if (element == PE_FrameFocusRect) {
    DrawFocusRect(*option, option->rect, *painter);
  } else {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

// The toolkit's style marks a focused push button by its outline alone; the rectangle is drawn
// over its face here.
void DialogStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element == CE_PushButton && option->state.testFlag(State_HasFocus)) {
    DrawFocusRect(*option, subElementRect(SE_PushButtonFocusRect, option, widget), *painter);
  }
}

}  // namespace qv::ui
