/* Example converter, form A: ends every datagram with "\r\n", for devices that read lines. */
#include <string.h>

#include "quorvellin_converter.h"

static const char kLineEnd[] = "\r\n";
enum { kLineEndLength = sizeof kLineEnd - 1 };

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block) {
  /* Appends behind the valid bytes, only when the storage has room: never past m_nCapacity. */
  if (block->m_nEnd > block->m_nCapacity || block->m_nCapacity - block->m_nEnd < kLineEndLength) {
    return 0;
  }
  memcpy(block->m_pData + block->m_nEnd, kLineEnd, kLineEndLength);
  block->m_nEnd += kLineEndLength;
  return 1;
}
