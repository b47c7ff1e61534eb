// Sends benchmark datagrams to a relay's port on 127.0.0.1: warm-ups until the relay is seen to
// pass them on, then a run paced at a given rate, every datagram stamped as it goes out.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <vector>

namespace qv::bench {

struct SendReport {
  std::uint32_t sent = 0;  // sends the kernel took
  std::int64_t startNs = 0;
  std::int64_t endNs = 0;
};

class FrameSender {
 public:
  FrameSender(std::uint16_t port, std::size_t datagramSize);
  ~FrameSender();
  FrameSender(const FrameSender&) = delete;
  FrameSender& operator=(const FrameSender&) = delete;

  void SendWarmUp(std::uint32_t index);
  // Datagram i is due at start + i / rate; those due are sent at once, then the sender sleeps
  // until the next is due. Rate 0 sends them all at once, as one burst. Gives up when twice the
  // planned time and a second have passed.
  SendReport SendPaced(std::uint32_t count, std::uint32_t rate);

 private:
  bool SendOne(std::uint32_t sequence);

  int m_fd;
  sockaddr_in m_to{};
  std::vector<std::uint8_t> m_datagram;
};

}  // namespace qv::bench
