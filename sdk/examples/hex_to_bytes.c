/* Example converter, form B: turns hexadecimal text such as "48 65 6c 6c 6f\r\n" into the bytes it
 * spells ("Hello"). Whitespace is ignored; text with any other character, or an odd number of
 * digits, is dropped (an empty write), so that no half-converted text reaches the device. */
#include "quorvellin_converter.h"

static int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static int IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockB(uint8_t* data, uint32_t* length,
                                                       uint32_t capacity) {
  /* Every byte written lies at or before the text still to be read, so the conversion works in
   * place. */
  uint32_t written = 0;
  int high = -1;
  (void)capacity;
  for (uint32_t i = 0; i < *length; ++i) {
    if (IsSpace(data[i])) continue;
    const int digit = HexDigit(data[i]);
    if (digit < 0) {
      *length = 0;
      return 0;
    }
    if (high < 0) {
      high = digit;
    } else {
      data[written++] = (uint8_t)((high << 4) | digit);
      high = -1;
    }
  }
  *length = high < 0 ? written : 0;
  return high < 0;
}
