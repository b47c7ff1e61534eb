/* Test converter: needs a symbol that nothing defines, so binding it at load time fails. */
#include "sdk/quorvellin_converter.h"

extern uint32_t QvTestSymbolNobodyDefines(void);

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockB(uint8_t* data, uint32_t* length,
                                                       uint32_t capacity) {
  (void)data;
  (void)capacity;
  *length = QvTestSymbolNobodyDefines();
  return 0;
}
