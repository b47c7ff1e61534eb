/* Test converter, form A, careless: widens the window by 16 bytes on each side of the storage. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_pData -= 16;
  block->m_nCapacity += 32;
  block->m_nStart = 0;
  block->m_nEnd = block->m_nCapacity;
  return 1;
}
