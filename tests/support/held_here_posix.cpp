/*
 * Answers both questions by walking /proc/self/fd with one helper, which hands each descriptor's
 * number and link to a visitor.
 */
#include "tests/support/held_here.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <system_error>

namespace qv::test {
namespace {

template <typename Visit>
void ForEachDescriptor(Visit visit) {
  // If the directory cannot be opened, the loop has no entries and the visitor is not called.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    visit(std::stoi(entry.path().filename().string()), entry.path());
  }
}

}  // namespace

int DescriptorsOn(const std::string& path) {
  // The links name resolved paths, so path is resolved too; this throws when path does not exist.
  const std::filesystem::path wanted = std::filesystem::canonical(path);
  int count = 0;
  ForEachDescriptor([&](int, const std::filesystem::path& link) {
    std::error_code error;
    if (std::filesystem::read_symlink(link, error) == wanted) ++count;
  });
  return count;
}

bool PortBoundHere(std::uint16_t port) {
  bool bound = false;
  ForEachDescriptor([&](int fd, const std::filesystem::path&) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // Fails on descriptors that are not sockets, which thereby drop out.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        address.sin_family == AF_INET && ntohs(address.sin_port) == port) {
      bound = true;
    }
  });
  return bound;
}

}  // namespace qv::test
