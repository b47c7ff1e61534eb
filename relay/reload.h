// What a reload changes: the running relay's options against those read again, each change
// worded for the log ("port 2000 -> 2001").
#pragma once

#include <string>
#include <vector>

#include "relay/options.h"

namespace qv::relay {

struct Changes {
  bool port = false;
  bool broadcast = false;
  bool device = false;  // the device path or the COM number
  bool line = false;
  bool converter = false;
  bool stats = false;
  bool trace = false;    // its file or its cap
  bool metrics = false;  // its file or the relay's name
  bool spin = false;
  std::vector<std::string> words;
  // Options that changed and take a restart: where it listens and whom it takes, the return path.
  std::vector<std::string> restart;
};

Changes Compare(const Options& running, const Options& next);

// "115200,8N1,rtscts", or "as the system has it" for none.
std::string LineText(const std::optional<line::Settings>& settings);

}  // namespace qv::relay
