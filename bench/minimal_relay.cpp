// The least a UDP-to-serial relay can do, as a yardstick for the others: a blocking receive into
// one 64 KiB buffer and one write of each datagram to the device, opened raw. With
// --receive-buffer it asks for a socket receive buffer of that many bytes, as the engine asks for
// its own, and (as root) past the cap net.core.rmem_max puts on that request, so that sizes the
// administrator has not allowed yet can be measured. With --spin it is the spinning floor: it
// never sleeps, a non-blocking receive in a tight loop, so no datagram waits for a wake-up.
//   qv_minimal_relay [--receive-buffer BYTES] [--spin] UDP_PORT DEVICE
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

std::array<std::uint8_t, 65536> g_buffer;

int OpenSocket(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return -1;
  return fd;
}

// SO_RCVBUF as an unprivileged program asks, and SO_RCVBUFFORCE when the cap cut the request:
// Linux grants twice what was asked (its bookkeeping), less when capped.
bool SetReceiveBuffer(int fd, int bytes) {
  int granted = 0;
  socklen_t length = sizeof granted;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0 ||
      ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0)
    return false;
  return granted / 2 >= bytes ||
         ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0;
}

int OpenDevice(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  if (fd >= 0 && ::tcgetattr(fd, &settings) == 0) {
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
  }
  return fd;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int receiveBuffer = 0;
  int receiveFlags = 0;
  for (;;) {
    if (argc >= 3 && std::string_view(argv[1]) == "--receive-buffer") {
      receiveBuffer = static_cast<int>(std::strtol(argv[2], nullptr, 10));
      argv += 2;
      argc -= 2;
    } else if (argc >= 2 && std::string_view(argv[1]) == "--spin") {
      receiveFlags = MSG_DONTWAIT;
      ++argv;
      --argc;
    } else {
      break;
    }
  }
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: qv_minimal_relay [--receive-buffer BYTES] [--spin] UDP_PORT DEVICE\n");
    return 2;
  }
  const int receiver = OpenSocket(static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10)));
  const int device = OpenDevice(argv[2]);
  if (receiver < 0 || device < 0 ||
      (receiveBuffer > 0 && !SetReceiveBuffer(receiver, receiveBuffer))) {
    std::perror("qv_minimal_relay");
    return 1;
  }
  for (;;) {
    const ssize_t received = ::recv(receiver, g_buffer.data(), g_buffer.size(), receiveFlags);
    if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (received < 0 || !WriteAll(device, g_buffer.data(), static_cast<std::size_t>(received))) {
      std::perror("qv_minimal_relay");
      return 1;
    }
  }
}
