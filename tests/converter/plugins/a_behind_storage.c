/* Test converter, form A, careless: a window of 16 bytes right behind the storage's last byte. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_pData += block->m_nCapacity;
  block->m_nCapacity = 16;
  block->m_nStart = 0;
  block->m_nEnd = 16;
  return 1;
}
