/* Test converter, form B: never returns from the first datagram, as a converter caught in an
   endless loop would. The datagram names a file, which it makes first, so that a test knows the
   converter was entered; then it waits forever, without spinning. */
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "sdk/quorvellin_converter.h"

QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockB(uint8_t* data, uint32_t* length,
                                                       uint32_t capacity) {
  char path[1024];
  const size_t size = *length < sizeof path ? *length : sizeof path - 1;
  (void)capacity;
  memcpy(path, data, size);
  path[size] = '\0';
  FILE* mark = fopen(path, "w");
  if (mark != NULL) fclose(mark);
  for (;;) {
#ifdef _WIN32
    Sleep(INFINITE);
#else
    pause();
#endif
  }
}
