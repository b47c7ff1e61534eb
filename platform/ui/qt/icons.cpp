/*
 * Decodes the images of the .ico data one after another and keeps the one whose width is closest
 * to the wanted size, unscaled.
 */
#include "platform/ui/qt/icons.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstdlib>

namespace qv::ui {

QPixmap IcoImage(std::span<const std::byte> icoData, int size) {
  // fromRawData does not copy, so icoData must stay valid until the reading below is done.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(icoData.data()),
                                             static_cast<qsizetype>(icoData.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QImage best;
  for (int index = 0; index < reader.imageCount(); ++index) {
    if (!reader.jumpToImage(index)) break;
    const QImage image = reader.read();
    if (!image.isNull() &&
        (best.isNull() || std::abs(image.width() - size) < std::abs(best.width() - size))) {
      best = image;
    }
  }
  return QPixmap::fromImage(best);
}

}  // namespace qv::ui
