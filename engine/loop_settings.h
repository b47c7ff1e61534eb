// What a run of the forwarding loop is started with, as its host read it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/converter.h"

namespace qv {

struct LoopSettings {
  std::string device;  // the name the COM device opens under: "COMn:", or a path (POSIX)
  std::uint16_t port = 0;
  bool broadcast = false;
  CreateBlockAFn createBlockA = nullptr;
  CreateBlockBFn createBlockB = nullptr;
  bool readLine = false;  // the device opened for reading too (the relay's return path)
};

// The device name of a COM number: "COM2:".
std::string ComDeviceName(std::uint32_t comPort);

}  // namespace qv
