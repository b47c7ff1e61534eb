// Who may use a UDP port and who holds it (Linux): the kernel's socket tables in /proc/net, and
// the processes' descriptors that name those sockets.
#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "platform/port_use.h"

namespace qv::net {
namespace {

constexpr std::uint32_t kFirstUserPort = 1024;  // where the kernel's setting cannot be read

std::uint32_t FirstUserPort() {
  std::ifstream setting("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  std::uint32_t first = kFirstUserPort;
  return setting >> first ? first : kFirstUserPort;
}

// The inodes of the sockets bound to the port, from a table such as /proc/net/udp:
// "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode".
void AddSocketsOnPort(const char* table, std::uint16_t port, std::set<unsigned long>& inodes) {
  std::ifstream lines(table);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode)) {
      continue;
    }
    const auto colon = local.rfind(':');
    if (colon == std::string::npos || inode == 0) continue;
    if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) inodes.insert(inode);
  }
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

bool IsNumber(const char* name) {
  return *name != '\0' && std::string(name).find_first_not_of("0123456789") == std::string::npos;
}

// Whether one of the process's descriptors is one of the sockets; false where the process's
// descriptors may not be looked at.
bool HoldsOneOf(const std::string& process, const std::set<unsigned long>& inodes) {
  const std::string folder = "/proc/" + process + "/fd";
  const Dir descriptors(::opendir(folder.c_str()));
  if (!descriptors) return false;
  while (const dirent* entry = ::readdir(descriptors.get())) {
    if (!IsNumber(entry->d_name)) continue;
    std::array<char, 64> target{};
    const std::string link = folder + "/" + entry->d_name;
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
    unsigned long inode = 0;
    if (length > 0 && std::sscanf(target.data(), "socket:[%lu]", &inode) == 1 &&
        inodes.contains(inode)) {
      return true;
    }
  }
  return false;
}

// The first process found holding one of the sockets, with its name; none found: empty.
void FindHolder(const std::set<unsigned long>& inodes, PortUse& use) {
  const Dir processes(::opendir("/proc"));
  if (!processes) return;
  while (const dirent* entry = ::readdir(processes.get())) {
    if (!IsNumber(entry->d_name) || !HoldsOneOf(entry->d_name, inodes)) continue;
    std::ifstream comm("/proc/" + std::string(entry->d_name) + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name.empty()) continue;
    use.holder = name;
    use.holderProcess = std::strtol(entry->d_name, nullptr, 10);
    return;
  }
}

}  // namespace

PortUse FindPortUse(std::uint16_t port, int error) {
  PortUse use;
  if (error == EACCES) {
    const std::uint32_t first = FirstUserPort();
    if (port < first) {
      use.cause = PortUse::Cause::Reserved;
      use.firstUserPort = first;
    }
  } else if (error == EADDRINUSE) {
    use.cause = PortUse::Cause::InUse;
    std::set<unsigned long> inodes;
    AddSocketsOnPort("/proc/net/udp", port, inodes);
    AddSocketsOnPort("/proc/net/udp6", port, inodes);
    if (!inodes.empty()) FindHolder(inodes, use);
  }
  return use;
}

}  // namespace qv::net
