#include "engine/converter.h"

#include <cstdint>

namespace qv {
namespace {

template <typename Entry>
Entry FindConverterEntry(dynlib::ModuleHandle module, const char* name) {
  return reinterpret_cast<Entry>(dynlib::FindEntry(module, name));
}

// Whether address lies in the storage or right behind it; compared as integers, since an entry may
// have pointed the record anywhere.
bool Contains(const std::uint8_t* storage, std::uint32_t capacity, const std::uint8_t* address) {
  const auto begin = reinterpret_cast<std::uintptr_t>(storage);
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  return at >= begin && at - begin <= capacity;
}

}  // namespace

ConverterLibrary LoadConverterLibrary() {
  ConverterLibrary library;
  library.module = dynlib::Load(dynlib::ConverterFileName());
  if (library.module == nullptr) {
    library.status = "Not found.";
    return library;
  }
  library.createBlockA = FindConverterEntry<CreateBlockAFn>(library.module, "CreateBlockA");
  if (library.createBlockA == nullptr) {
    library.createBlockB = FindConverterEntry<CreateBlockBFn>(library.module, "CreateBlockB");
  }
  // A library without either entry stays loaded all the same, until the dialog frees it.
  const bool hasEntry = library.createBlockA != nullptr || library.createBlockB != nullptr;
  library.status = hasEntry ? "In use" : "Error in DLL.";
  return library;
}

void FreeConverterLibrary(dynlib::ModuleHandle module) {
  if (module != nullptr) dynlib::Free(module);
}

ConverterStep::ConverterStep(CDataBlock& block, CreateBlockAFn createBlockA,
                             CreateBlockBFn createBlockB)
    : m_block(block),
      m_createBlockA(createBlockA),
      m_createBlockB(createBlockB),
      m_ownData(block.m_pData),
      m_ownCapacity(block.m_nCapacity) {}

ConverterStep::~ConverterStep() { RestoreRecord(); }

WriteRange ConverterStep::Convert() {
  if (m_createBlockA != nullptr) {
    m_createBlockA(&m_block);
    if (!RecordIsCoherent()) return {};
  } else if (m_createBlockB != nullptr) {
    // The entry converts in place from the first byte; the capacity counts from there, as the
    // start offset is 0 on this path. A length above the capacity is refused by Put.
    std::uint32_t length = m_block.GetLength();
    m_createBlockB(m_block.GetData(), &length, m_block.GetCapacity());
    m_block.Put(nullptr, length, 0);
  }
  return {m_block.GetData(), m_block.GetLength(), true};
}

void ConverterStep::RestoreRecord() {
  // Whatever lock the entry set, the storage the next datagram goes into is the run's own.
  m_block.m_pData = m_ownData;
  m_block.m_nCapacity = m_ownCapacity;
  m_block.m_nStart = 0;
  m_block.m_nEnd = 0;
}

bool ConverterStep::RecordIsCoherent() const {
  const std::uint8_t* data = m_block.m_pData;
  const std::uint32_t capacity = m_block.m_nCapacity;
  if (data == nullptr || m_block.m_nStart > m_block.m_nEnd || m_block.m_nEnd > capacity) {
    return false;
  }
  // Within the run's storage only its true room counts, whatever capacity the entry wrote.
  if (Contains(m_ownData, m_ownCapacity, data)) {
    return capacity <= m_ownCapacity - static_cast<std::uint32_t>(data - m_ownData);
  }
  return true;
}

}  // namespace qv
