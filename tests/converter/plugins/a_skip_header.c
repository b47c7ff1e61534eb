/* Test converter, form A: drops a two-byte header by moving the start offset. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_nStart += 2;
  return 1;
}
