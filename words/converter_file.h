// A converter library that is there and was not loaded, in the words both programs show.
#pragma once

#include <string>

#include "platform/dynlib.h"

namespace qv::words {

// Why it was not loaded and what makes it loadable: "it is writable by group or others. Run: chmod
// go-w /opt/Quorvellin.so".
std::string RefusalText(const dynlib::Refusal& refusal);

}  // namespace qv::words
