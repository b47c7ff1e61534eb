// Icons: an icon group of the program's resources, by number and with its .ico bytes.
#pragma once

#include <cstddef>
#include <span>

namespace qv::ui {

class Icon {
 public:
  Icon() = default;
  Icon(int resourceId, std::span<const std::byte> icoData)
      : m_resourceId(resourceId), m_icoData(icoData) {}

  bool IsNull() const { return m_icoData.empty(); }
  // The group's number, for a backend that loads it from the program file's own resources.
  int ResourceId() const { return m_resourceId; }
  std::span<const std::byte> IcoData() const { return m_icoData; }

 private:
  int m_resourceId = 0;
  std::span<const std::byte> m_icoData;  // static resource data, never owned
};

// The icon group of that number from the program's resources; a null icon when there is none.
Icon LoadIcon(int resourceId);

}  // namespace qv::ui
