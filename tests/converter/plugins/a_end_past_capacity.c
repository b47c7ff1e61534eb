/* Test converter, form A, careless: leaves the end offset past the capacity. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_nEnd = block->m_nCapacity + 1;
  return 1;
}
