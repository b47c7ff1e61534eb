#include "engine/memory.h"

#include <new>

namespace qv {
namespace {
testing::AllocationHook g_allocationHook = nullptr;
}

std::uint8_t* AllocateStorage(std::uint32_t size) {
  if (g_allocationHook != nullptr && !g_allocationHook(size)) throw CMemoryException{};
  auto* storage = new (std::nothrow) std::uint8_t[size];
  if (storage == nullptr) throw CMemoryException{};
  return storage;
}

void ReleaseStorage(std::uint8_t* storage) noexcept { delete[] storage; }

void testing::SetAllocationHook(AllocationHook hook) noexcept { g_allocationHook = hook; }

}  // namespace qv
