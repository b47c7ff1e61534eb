// Dynamic libraries (POSIX): dlopen, with the program's own directory searched first.
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstddef>
#include <string>

namespace qv::dynlib {
namespace {

// Binds every undefined symbol at load time, so a broken library fails to load rather than in the
// middle of a datagram; RTLD_LOCAL keeps its symbols out of the global scope.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

// The running program's directory with a trailing slash, or empty when it cannot be told.
// /proc/self/exe names the real file, whatever link the program was started through.
std::string ExecutableDirectory() {
  std::array<char, PATH_MAX> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  const std::string executable(path.data(), static_cast<std::size_t>(length));
  return executable.substr(0, executable.rfind('/') + 1);
}

}  // namespace

const char* ConverterFileName() { return "Quorvellin.so"; }

ModuleHandle Load(const char* fileName) {
  // dlopen with a bare name never looks in the program's directory, so that comes first by path.
  const std::string directory = ExecutableDirectory();
  if (!directory.empty()) {
    const std::string local = directory + fileName;
    if (access(local.c_str(), F_OK) == 0) {
      return static_cast<ModuleHandle>(dlopen(local.c_str(), kOpenFlags));
    }
  }
  return static_cast<ModuleHandle>(dlopen(fileName, kOpenFlags));
}

void* FindEntry(ModuleHandle module, const char* name) { return dlsym(module, name); }

void Free(ModuleHandle module) { dlclose(module); }

}  // namespace qv::dynlib
