/* Test converter, form A, careless: a window over the storage's last 8 bytes and the 8 behind it. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_pData += block->m_nCapacity - 8;
  block->m_nCapacity = 16;
  block->m_nStart = 0;
  block->m_nEnd = 16;
  return 1;
}
