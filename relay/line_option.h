// The line settings as the command line writes them: "115200,8N1", "9600,7E1,rtscts",
// "4800,8N1,xonxoff".
#pragma once

#include <optional>
#include <string>

#include "platform/line.h"

namespace qv::relay {

// Speed, then data bits (5-8), parity (N, E or O) and stop bits (1 or 2) in one word, then
// optionally the flow control (rtscts or xonxoff); nothing when the text is not of that form.
std::optional<line::Settings> ParseLineOption(const std::string& text);

inline constexpr const char* kLineOptionForm =
    "SPEED,DPS[,rtscts|xonxoff] with data bits 5-8, parity N, E or O, stop bits 1 or 2 "
    "(for example 115200,8N1)";

}  // namespace qv::relay
