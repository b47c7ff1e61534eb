// The fonts of dialogs and message boxes (Qt backend).
#pragma once

#include <QFont>
#include <string_view>

namespace qv::ui {

// A template's font at the screen's resolution, its pixel height rounded as Windows rounds it.
// MS Sans Serif, which Linux lacks, becomes Liberation Sans, its closest free match.
QFont DialogFont(std::string_view face, int pointSize);

// The font of a message box that has no owner: the system's message font, 8-point MS Sans Serif
// on the original platform. A box with an owner takes its owner's font.
QFont MessageFont();

}  // namespace qv::ui
