/* Test converter, form A, careless: claims one byte more room than the storage has, and uses it. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_nCapacity += 1;
  block->m_nEnd = block->m_nCapacity;
  return 1;
}
