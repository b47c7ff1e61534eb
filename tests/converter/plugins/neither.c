/* Test converter: loads, but exports neither entry. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int ConvertBlock(CDataBlock* block) {
  block->m_nEnd = block->m_nStart;
  return 0;
}
