/* Test converter, form A, careless: clears the storage pointer. */
#include <stddef.h>

#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_pData = NULL;
  return 1;
}
