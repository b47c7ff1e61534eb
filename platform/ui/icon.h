// Icons: an icon group's .ico bytes, as the program's resources hold them.
#pragma once

#include <cstddef>
#include <span>

namespace qv::ui {

class Icon {
 public:
  Icon() = default;
  explicit Icon(std::span<const std::byte> icoData) : m_icoData(icoData) {}

  bool IsNull() const { return m_icoData.empty(); }
  std::span<const std::byte> IcoData() const { return m_icoData; }

 private:
  std::span<const std::byte> m_icoData;  // static resource data, never owned
};

// The icon group of that number from the program's resources; a null icon when there is none.
Icon LoadIcon(int resourceId);

}  // namespace qv::ui
