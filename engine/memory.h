// The global allocator the data block takes its storage from, and its out-of-memory exception.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/memory_exception.h"

namespace qv {

// Returns size bytes (not cleared) or raises CMemoryException: running out is never a null result.
std::uint8_t* AllocateStorage(std::uint32_t size);
void ReleaseStorage(std::uint8_t* storage) noexcept;

namespace testing {
// When set, the allocator calls this before every allocation; a false answer makes it run out of
// memory. Tests use it to reach the out-of-memory paths without exhausting the machine.
using AllocationHook = std::function<bool(std::uint32_t size)>;
void SetAllocationHook(AllocationHook hook);
}  // namespace testing

}  // namespace qv
