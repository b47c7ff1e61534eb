// Several datagrams with one call (Linux recvmmsg), each with its own room for the drop count.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/net_batch.h"
#include "platform/net_seams.h"
#include "platform/sockaddr.h"

namespace qv::net {
namespace {

// More at once than the ring of any caller holds: the headers live on the stack.
constexpr std::uint32_t kMostAtOnce = 64;

struct Control {
  alignas(cmsghdr) std::uint8_t bytes[CMSG_SPACE(sizeof(std::uint32_t))];
};

}  // namespace

std::int32_t ReceiveDatagrams(SocketHandle socket, Datagram* datagrams, std::uint32_t count,
                              std::uint32_t* dropped) {
  if (InjectedError(testing::Call::PendingQuery) != 0 ||
      InjectedError(testing::Call::Receive) != 0) {
    return -1;
  }
  if (count > kMostAtOnce) count = kMostAtOnce;
  std::array<mmsghdr, kMostAtOnce> headers;
  std::array<iovec, kMostAtOnce> data;
  std::array<Control, kMostAtOnce> controls;
  std::array<sockaddr_storage, kMostAtOnce> senders;
  for (std::uint32_t i = 0; i < count; ++i) {
    data[i] = {datagrams[i].buffer, datagrams[i].size};
    headers[i] = {};
    headers[i].msg_hdr.msg_name = &senders[i];
    headers[i].msg_hdr.msg_namelen = sizeof senders[i];
    headers[i].msg_hdr.msg_iov = &data[i];
    headers[i].msg_hdr.msg_iovlen = 1;
    headers[i].msg_hdr.msg_control = controls[i].bytes;
    headers[i].msg_hdr.msg_controllen = sizeof controls[i].bytes;
  }
  // MSG_DONTWAIT for every datagram: the call returns with those waiting, and EAGAIN when none
  // does. MSG_TRUNC gives each one's full length, so a cut one is seen.
  int received = 0;
  do {
    received = ::recvmmsg(static_cast<int>(socket), headers.data(), count, MSG_DONTWAIT | MSG_TRUNC,
                          nullptr);
  } while (received < 0 && errno == EINTR);
  if (received < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  for (int i = 0; i < received; ++i) {
    msghdr& message = headers[i].msg_hdr;
    datagrams[i].length = headers[i].msg_len;
    datagrams[i].sender = FromSockaddr(reinterpret_cast<const sockaddr*>(&senders[i]));
    // The system adds the count only once it is not 0.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL) {
        std::memcpy(dropped, CMSG_DATA(header), sizeof *dropped);
      }
    }
  }
  return received;
}

}  // namespace qv::net
