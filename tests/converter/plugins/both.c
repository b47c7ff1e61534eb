/* Test converter: exports both entries; each replaces the datagram with its own letter. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  block->m_pData[block->m_nStart] = 'A';
  block->m_nEnd = block->m_nStart + 1;
  return 0;
}

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockB(uint8_t* data, uint32_t* length,
                                                       uint32_t capacity) {
  (void)capacity;
  data[0] = 'B';
  *length = 1;
  return 0;
}
