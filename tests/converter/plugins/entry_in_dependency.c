/* Test converter: exports no entry, but links to a library that exports CreateBlockB (and uses it,
 * so the link is kept whatever the linker's defaults). */
#include "sdk/quorvellin_entry.h"

int QvTestDependencyMarker(void);

QV_CONVERTER_EXPORT int ConvertNothing(void) { return QvTestDependencyMarker(); }
