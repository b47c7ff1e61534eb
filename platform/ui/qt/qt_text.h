// Text between the framework (UTF-8) and Qt.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qv::ui {

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text) { return text.toStdString(); }

}  // namespace qv::ui
