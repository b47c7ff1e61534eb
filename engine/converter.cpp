#include "engine/converter.h"

#include <cstdint>
#include <string>
#include <utility>

#include "engine/product.h"

namespace qv {
namespace {

// Looks the entry up; when the library exports the name but it is refused, keeps why.
template <typename Entry>
Entry FindConverterEntry(dynlib::ModuleHandle module, const char* name, std::string& refusal) {
  dynlib::EntryResult entry = dynlib::FindEntry(module, name);
  refusal = std::move(entry.refusal);
  return reinterpret_cast<Entry>(entry.address);
}

// A stretch of memory as integers, since an entry may have pointed the record anywhere.
struct Span {
  std::uintptr_t begin;
  std::uintptr_t end;
};

bool Inside(Span inner, Span outer) { return inner.begin >= outer.begin && inner.end <= outer.end; }
// A record that begins right behind the storage was pointed there from the storage: it counts as
// reaching into it.
bool Apart(Span record, Span storage) {
  return record.end <= storage.begin || record.begin > storage.end;
}

}  // namespace

namespace {

// Looks up the entries of the library that loading found, or tells why there is none.
ConverterLibrary FindEntries(const dynlib::LoadResult& loaded) {
  ConverterLibrary library;
  library.module = loaded.module;
  if (library.module == nullptr) {
    if (loaded.refusal.kind != dynlib::Refusal::Kind::None) {
      ConverterRefusal& refusal = library.refusal.emplace();
      refusal.file = loaded.file;
      refusal.notLoaded = loaded.refusal;
    }
    return library;
  }
  ConverterRefusal refusal;
  refusal.file = loaded.file;
  library.createBlockA =
      FindConverterEntry<CreateBlockAFn>(library.module, "CreateBlockA", refusal.refusedA);
  if (library.createBlockA == nullptr) {
    library.createBlockB =
        FindConverterEntry<CreateBlockBFn>(library.module, "CreateBlockB", refusal.refusedB);
  }
  // A library without either entry stays loaded all the same, until the dialog frees it.
  const bool hasEntry = library.createBlockA != nullptr || library.createBlockB != nullptr;
  library.state = hasEntry ? ConverterState::InUse : ConverterState::ErrorInDll;
  if (!hasEntry && (!refusal.refusedA.empty() || !refusal.refusedB.empty())) {
    library.refusal = std::move(refusal);
  }
  return library;
}

}  // namespace

std::string ConverterFileName() { return dynlib::LibraryFileName(product::kConverterName); }

ConverterLibrary LoadConverterLibrary() {
  return FindEntries(dynlib::Load(ConverterFileName().c_str(), product::kConverterFolder));
}

ConverterLibrary LoadConverterFile(const std::string& path) {
  return FindEntries(dynlib::LoadFile(path.c_str()));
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
      m_ownCapacity(block.m_nCapacity),
      m_slotData(m_ownData),
      m_slotCapacity(m_ownCapacity) {}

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
  m_slotData = m_ownData;
  m_slotCapacity = m_ownCapacity;
}

void ConverterStep::PointRecordAt(std::uint32_t offset, std::uint32_t capacity,
                                  std::uint32_t length) {
  m_slotData = m_ownData + offset;
  m_slotCapacity = capacity;
  m_block.m_pData = m_slotData;
  m_block.m_nCapacity = capacity;
  m_block.m_nStart = 0;
  m_block.m_nEnd = 0;
  // As a receive into the block sets it: not through a lock an entry left.
  m_block.Put(nullptr, length, 0);
}

void ConverterStep::Use(CreateBlockAFn createBlockA, CreateBlockBFn createBlockB) {
  RestoreRecord();
  m_createBlockA = createBlockA;
  m_createBlockB = createBlockB;
}

bool ConverterStep::RecordIsCoherent() const {
  const std::uint8_t* data = m_block.m_pData;
  const std::uint32_t capacity = m_block.m_nCapacity;
  if (data == nullptr || m_block.m_nStart > m_block.m_nEnd || m_block.m_nEnd > capacity) {
    return false;
  }
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  if (begin > UINTPTR_MAX - capacity) return false;
  const Span record{begin, begin + capacity};
  const auto ownBegin = reinterpret_cast<std::uintptr_t>(m_ownData);
  const Span own{ownBegin, ownBegin + m_ownCapacity};
  const auto slotBegin = reinterpret_cast<std::uintptr_t>(m_slotData);
  const Span slot{slotBegin, slotBegin + m_slotCapacity};
  // Storage of the entry's own is taken on its word; a record that reaches into the run's storage
  // must lie wholly inside the datagram's slot, or bytes around it (another datagram's among
  // them) would go out on the line.
  return Inside(record, slot) || Apart(record, own);
}

}  // namespace qv
