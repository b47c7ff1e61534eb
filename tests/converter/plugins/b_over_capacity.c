/* Test converter, form B: overwrites the bytes with '*' and reports one byte more than the room. */
#include <string.h>

#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockB(uint8_t* data, uint32_t* length,
                                                       uint32_t capacity) {
  memset(data, '*', *length);
  *length = capacity + 1;
  return 1;
}
