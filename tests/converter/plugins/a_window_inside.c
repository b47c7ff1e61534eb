/* Test converter, form A: drops a two-byte header by moving the storage pointer instead of the
 * start offset, keeping the record wholly inside the storage. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_pData += 2;
  block->m_nCapacity -= 2;
  block->m_nEnd -= 2;
  return 1;
}
