/*
 * Pairs array new with array delete for block storage, turning a refusal by the hook or the heap
 * into the same exception.
 */
#include "engine/memory.h"

#include <new>
#include <utility>

#include "platform/observer.h"

namespace qv {
namespace {
Observer<bool(std::uint32_t)> g_allocationHook;
}

std::uint8_t* AllocateStorage(std::uint32_t size) {
  if (!g_allocationHook.Ask(true, size)) throw CMemoryException{};
  // The nothrow form yields null, so callers never see std::bad_alloc.
  auto* storage = new (std::nothrow) std::uint8_t[size];
  if (storage == nullptr) throw CMemoryException{};
  return storage;
}

// Null is a no-op, as when an already freed block is destroyed.
void ReleaseStorage(std::uint8_t* storage) noexcept { delete[] storage; }

void testing::SetAllocationHook(AllocationHook hook) { g_allocationHook.Set(std::move(hook)); }

}  // namespace qv
