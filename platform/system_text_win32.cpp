#include "platform/system_text_win32.h"

#include <windows.h>

namespace qv {

std::string SystemWords(unsigned long error) {
  char text[512];
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
  // The text ends with a line break, which a message box line does not want.
  while (length > 0 &&
         (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) {
    --length;
  }
  return std::string(text, length);
}

std::string SystemText(unsigned long error) {
  std::string words = SystemWords(error);
  return words.empty() ? "error " + std::to_string(error) : words;
}

}  // namespace qv
