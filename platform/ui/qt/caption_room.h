// The room a window's caption needs in the title bar that the window manager draws (Qt backend).
#pragma once

#include <QFont>
#include <QString>

namespace qv::ui {

// The caption's font in title bars: the desktop's title font, bold, as window managers draw it.
QFont CaptionFont();

// The width a window needs for its whole caption to show in its title bar: the caption's text
// and the title bar's buttons (icon, minimise, maximise, close), each about as wide as the bar is
// tall. titleBarHeight: the frame's top as the window manager gives it; 0 when it is not known.
int CaptionRoom(const QString& caption, int titleBarHeight);

}  // namespace qv::ui
