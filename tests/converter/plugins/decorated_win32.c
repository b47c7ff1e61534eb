/* Test converter (Windows): both entries, but only under the names a Windows compiler decorates
 * them with (__stdcall's "_CreateBlockA@4", "CreateBlockB@12"; see decorated_win32.def). Neither is
 * the exact name looked up. */
#include "sdk/quorvellin_converter.h"

int DecoratedA(CDataBlock* block);
int DecoratedB(uint8_t* data, uint32_t* length, uint32_t capacity);

int DecoratedA(CDataBlock* block) {
  block->m_nEnd = block->m_nStart;
  return 0;
}

int DecoratedB(uint8_t* data, uint32_t* length, uint32_t capacity) {
  (void)data;
  (void)capacity;
  *length = 0;
  return 0;
}
