/* Test converter, form B: ends the program with exit(3) at the first datagram, as a converter
   that gives up on a fatal error might. */
#include <stdlib.h>

#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockB(uint8_t* data, uint32_t* length,
                                                       uint32_t capacity) {
  (void)data;
  (void)length;
  (void)capacity;
  exit(3);
}
