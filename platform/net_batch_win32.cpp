// Windows Sockets take one datagram a call.
#include "platform/net_batch.h"

namespace qv::net {

std::int32_t ReceiveDatagrams(SocketHandle socket, Datagram* datagrams, std::uint32_t count,
                              std::uint32_t* dropped) {
  // Only the first entry is ever filled, so there must be one.
  if (count == 0) return 0;
  const std::int32_t received = ReceiveDatagram(socket, datagrams[0].buffer, datagrams[0].size, 0,
                                                dropped, &datagrams[0].sender);
  // Nothing taken or an error passes through unchanged, and length keeps its old value.
  if (received <= 0) return received;
  datagrams[0].length = static_cast<std::uint32_t>(received);
  return 1;
}

}  // namespace qv::net
