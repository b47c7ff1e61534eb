// The system's words for a Windows error code (GetLastError, WSAGetLastError).
#pragma once

#include <string>

namespace qv {

// "The system cannot find the file specified.", or "error 1234" when the system has no text for it.
std::string SystemText(unsigned long error);

// The same words, or "" when the system has none (Wine has none for most Winsock codes).
std::string SystemWords(unsigned long error);

}  // namespace qv
