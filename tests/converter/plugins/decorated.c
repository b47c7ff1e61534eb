/* Test converter: both entries, but only under decorated names: a leading underscore, and the name
 * a C++ compiler gives CreateBlockB without extern "C". Neither is the exact name looked up. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int UnderscoredA(CDataBlock* block) __asm__("_CreateBlockA");
QV_CONVERTER_EXPORT int MangledB(uint8_t* data, uint32_t* length,
                                 uint32_t capacity) __asm__("_Z12CreateBlockBPhPjj");

int UnderscoredA(CDataBlock* block) {
  block->m_nEnd = block->m_nStart;
  return 0;
}

int MangledB(uint8_t* data, uint32_t* length, uint32_t capacity) {
  (void)data;
  (void)capacity;
  *length = 0;
  return 0;
}
