// The byte block that carries each datagram from the receiver through the converter to the COM
// write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The record is handed as it is to converter plug-ins (CreateBlockA), so its layout is an
// interface: standard layout, no virtual functions, fields in this order. 32-bit: 0/4/8/12/16/20,
// 24 bytes; 64-bit: pointer at 0, lock at 8, start 12, capacity 16, end 20, owner 24, 32 bytes. The
// same layout is written down for converter authors in sdk/quorvellin_converter.h.
class CDataBlock {
 public:
  static constexpr std::uint8_t kLocked = 0xFF;

  explicit CDataBlock(std::uint32_t initialSize);
  ~CDataBlock();
  CDataBlock(const CDataBlock&) = delete;
  CDataBlock& operator=(const CDataBlock&) = delete;

  std::uint32_t Allocate(std::uint32_t size, std::uint32_t key);
  void Free();
  bool Put(const std::uint8_t* source, std::uint32_t length, std::uint32_t key);

  std::uint8_t* GetData() const { return m_pData + m_nStart; }
  std::uint32_t GetLength() const { return m_nEnd - m_nStart; }
  std::uint32_t GetCapacity() const { return m_nCapacity; }

  std::uint8_t* m_pData = nullptr;
  std::uint8_t m_bLock = 0;
  std::uint32_t m_nStart = 0;
  std::uint32_t m_nCapacity = 0;
  std::uint32_t m_nEnd = 0;
  std::uint32_t m_nOwner = 0;

 private:
  bool RefusedBy(std::uint32_t key) const { return m_bLock == kLocked && key != m_nOwner; }
};

static_assert(std::is_standard_layout_v<CDataBlock>);
static_assert(offsetof(CDataBlock, m_pData) == 0);
static_assert(offsetof(CDataBlock, m_bLock) == sizeof(void*));
static_assert(offsetof(CDataBlock, m_nStart) == sizeof(void*) + 4);
static_assert(offsetof(CDataBlock, m_nCapacity) == sizeof(void*) + 8);
static_assert(offsetof(CDataBlock, m_nEnd) == sizeof(void*) + 12);
static_assert(offsetof(CDataBlock, m_nOwner) == sizeof(void*) + 16);
static_assert(sizeof(CDataBlock) == (sizeof(void*) == 4 ? 24 : 32));
