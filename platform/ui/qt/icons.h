// Icons from .ico data (Qt backend).
#pragma once

#include <QPixmap>
#include <cstddef>
#include <span>

namespace qv::ui {

// The image of the .ico data whose width is nearest to size; null when there is none.
QPixmap IcoImage(std::span<const std::byte> icoData, int size);

}  // namespace qv::ui
