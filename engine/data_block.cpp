#include "engine/data_block.h"

#include <cstring>

#include "engine/memory.h"

CDataBlock::CDataBlock(std::uint32_t initialSize) { Allocate(initialSize, 0); }

CDataBlock::~CDataBlock() {
  // The block's storage goes with it, whatever lock a converter left in the record.
  m_bLock = 0;
  Free();
}

void CDataBlock::Free() {
  if (m_bLock == kLocked) return;
  qv::ReleaseStorage(m_pData);
  m_pData = nullptr;
}

std::uint32_t CDataBlock::Allocate(std::uint32_t size, std::uint32_t key) {
  if (RefusedBy(key) || size == 0) return 0;
  // A locked block never releases storage; its owner's replaced storage stays where the owner put
  // it.
  Free();
  m_pData = qv::AllocateStorage(size);
  m_nEnd = 0;
  m_nCapacity = size;
  return size;
}

bool CDataBlock::Put(const std::uint8_t* source, std::uint32_t length, std::uint32_t key) {
  if (RefusedBy(key)) return false;
  if (source == nullptr || source == m_pData) {
    // The caller wrote the bytes into the storage already; only the length is set.
    // A converter may have moved the start offset; the end never goes below it.
    if (length > m_nCapacity || length < m_nStart) return false;
    m_nEnd = length;
    return true;
  }
  // Compared as capacity - end so that end + length cannot wrap past 32 bits.
  if (m_nEnd > m_nCapacity || length > m_nCapacity - m_nEnd) return false;
  if (length == 0) return true;
  // The source may be the block's own bytes (GetData() with a moved start appends): they can
  // overlap.
  std::memmove(m_pData + m_nEnd, source, length);
  m_nEnd += length;
  return true;
}
