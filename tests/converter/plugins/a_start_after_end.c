/* Test converter, form A, careless: leaves the start offset behind the end offset. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_nStart = block->m_nEnd + 1;
  return 1;
}
