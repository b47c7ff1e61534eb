/* Test converter, form B: appends ten digits behind the datagram. */
#include <string.h>

#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockB(uint8_t* data, uint32_t* length,
                                                       uint32_t capacity) {
  static const char kTail[] = "0123456789";
  if (capacity - *length < sizeof kTail - 1) return 0;
  memcpy(data + *length, kTail, sizeof kTail - 1);
  *length += sizeof kTail - 1;
  return 1;
}
