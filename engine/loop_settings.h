// What a run of the forwarding loop is started with, as its host read it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/converter.h"
#include "platform/net_address.h"

namespace qv {

struct LoopSettings {
  std::string device;  // the name the COM device opens under: "COMn:", or a path (POSIX)
  std::uint16_t port = 0;
  bool broadcast = false;
  CreateBlockAFn createBlockA = nullptr;
  CreateBlockBFn createBlockB = nullptr;
  // How many waiting datagrams one receive may take (ForwardingPass's slots); 1 for the dialog.
  std::uint32_t receiveSlots = 1;
  // Where the socket listens: no family is every local IPv4 address, as the dialog's socket; an
  // interface index other than 0 takes only what arrives on that interface.
  net::Address listen = {};
  std::uint32_t listenInterface = 0;
  bool readLine = false;  // the device opened for reading too (the relay's return path)
};

// The device name of a COM number: "COM2:".
std::string ComDeviceName(std::uint32_t comPort);

}  // namespace qv
