/* Test converter, form A: like a_own_buffer.c, and locks the record to owner 7 as well. */
#include "sdk/quorvellin_converter.h"

static uint8_t g_buffer[256];

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  uint32_t length = block->m_nEnd - block->m_nStart;
  if (length > sizeof g_buffer) length = sizeof g_buffer;
  for (uint32_t i = 0; i < length; ++i) g_buffer[i] = block->m_pData[block->m_nEnd - 1 - i];
  block->m_pData = g_buffer;
  block->m_nStart = 0;
  block->m_nEnd = length;
  block->m_nCapacity = sizeof g_buffer;
  block->m_bLock = QV_BLOCK_LOCKED;
  block->m_nOwner = 7;
  return 1;
}
