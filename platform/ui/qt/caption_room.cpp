#include "platform/ui/qt/caption_room.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>

namespace qv::ui {
namespace {

// The title bar's buttons, and the space around the text, counted in title bar heights.
constexpr int kButtonsAndSpace = 5;
// A title bar without a window manager to tell its height: the text with a margin above and below.
constexpr int kTitleMargin = 4;

}  // namespace

QFont CaptionFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  return font;
}

int CaptionRoom(const QString& caption, int titleBarHeight) {
  const QFontMetrics metrics(CaptionFont());
  const int barHeight = std::max(titleBarHeight, metrics.height() + 2 * kTitleMargin);
  return metrics.horizontalAdvance(caption) + kButtonsAndSpace * barHeight;
}

}  // namespace qv::ui
