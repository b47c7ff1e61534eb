/*
 * Makes fonts with a size in whole pixels from a face name and a point size. MessageFont goes
 * through DialogFont, so it gets the same face substitution and rounding.
 */
#include "platform/ui/qt/dialog_font.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/qt/qt_text.h"

namespace qv::ui {
namespace {

constexpr std::string_view kSystemFace = "MS Sans Serif";
constexpr int kSystemPointSize = 8;

QString FontFamily(std::string_view face) {
  return face == kSystemFace ? QStringLiteral("Liberation Sans") : ToQString(face);
}

}  // namespace

QFont DialogFont(std::string_view face, int pointSize) {
  QFont font(FontFamily(face));
  font.setStyleHint(QFont::SansSerif);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  // A point is 1/72 inch: 8 points at 96 dpi give 10.67, rounded to 11 pixels.
  font.setPixelSize(qRound(pointSize * dpi / 72.0));
  return font;
}

QFont MessageFont() { return DialogFont(kSystemFace, kSystemPointSize); }

}  // namespace qv::ui
