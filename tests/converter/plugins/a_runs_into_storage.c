/* Test converter, form A, careless: a window that starts 16 bytes before the storage and takes in
 * its first 16 bytes. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_pData -= 16;
  block->m_nCapacity = 32;
  block->m_nStart = 0;
  block->m_nEnd = 32;
  return 1;
}
