/* Test converter, form A: lowers the end offset to 40. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_nEnd = 40;
  return 1;
}
