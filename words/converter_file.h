// A converter library that is there and was not loaded, or not used, in the words both programs
// show.
#pragma once

#include <string>

#include "engine/converter.h"
#include "platform/dynlib.h"

namespace qv::words {

// Why it was not loaded and what makes it loadable: "it is writable by group or others. Run: chmod
// go-w /opt/Quorvellin.so".
std::string RefusalText(const dynlib::Refusal& refusal);

// The warning a refused library gets, told once: "FILE was not loaded: REASON. FIX", or "FILE is
// loaded but not used: its CreateBlockA WHY. Export CreateBlockA or CreateBlockB as ...".
std::string ConverterWarning(const ConverterRefusal& refusal);

}  // namespace qv::words
