/* Test library, no converter itself: a library a converter links to, exporting a CreateBlockB. */
#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockB(uint8_t* data, uint32_t* length,
                                                       uint32_t capacity) {
  (void)data;
  (void)capacity;
  *length = 0;
  return 1;
}

QV_CONVERTER_EXPORT int QvTestDependencyMarker(void) { return 1; }
