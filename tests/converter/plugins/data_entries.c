/* Test converter, careless: exports both entry names, as data rather than functions. */
#include "sdk/quorvellin_entry.h"

QV_CONVERTER_EXPORT unsigned char CreateBlockA[16];
QV_CONVERTER_EXPORT unsigned char CreateBlockB[16] = {1};
