// Dynamic libraries (POSIX): dlopen from the program's own folders only, checked as ssh checks its
// files, and entries taken only from the library itself.
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace qv::dynlib {
namespace {

// Binds every undefined symbol at load time, so a broken library fails to load rather than in the
// middle of a datagram; RTLD_LOCAL keeps its symbols out of the global scope.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

// The installed program's converter folder, from its bin/ directory; `cmake --install` makes it.
constexpr const char* kInstalledFolder = "../lib/quorvellin";

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// The running program's directory, or empty when it cannot be told. /proc/self/exe names the real
// file, whatever link the program was started through, so ".." in it is the real parent.
std::filesystem::path ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : executable.parent_path();
}

// Why someone other than root and the user running the program could change this file or folder,
// or empty when no one can.
std::string OthersMayChange(const struct stat& status) {
  if (status.st_uid != 0 && status.st_uid != geteuid()) {
    return "is owned by another user (uid " + std::to_string(status.st_uid) + ")";
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "is writable by group or others";
  return {};
}

// Why the opened file, or the folder it was opened in, must not be loaded; empty when it may.
std::string WhyUnsafe(const FileDescriptor& folder, const FileDescriptor& file) {
  struct stat status {};
  if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return "it is not a regular file";
  }
  if (std::string why = OthersMayChange(status); !why.empty()) return "it " + why;
  if (fstat(folder.Get(), &status) != 0) return "its folder cannot be checked";
  if (std::string why = OthersMayChange(status); !why.empty()) return "its folder " + why;
  return {};
}

// Opens fileName in place and loads it when it may be loaded. found is false when there is no
// such file or folder; why says what stopped it (unsafe set when it was refused as unsafe).
struct Attempt {
  ModuleHandle module = nullptr;
  bool found = true;
  bool unsafe = false;
  std::string why;
};

Attempt LoadFrom(const std::filesystem::path& place, const char* fileName) {
  Attempt attempt;
  const FileDescriptor folder(open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    attempt.found = false;
    attempt.why = std::strerror(errno);
    return attempt;
  }
  // Not following a link, and not waiting on a FIFO: only a regular file is loaded.
  const FileDescriptor file(
      openat(folder.Get(), fileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const int openError = file ? 0 : errno;
  if (openError == ENOENT) {
    attempt.found = false;
    attempt.why = std::strerror(openError);
    return attempt;
  }
  attempt.why = file ? WhyUnsafe(folder, file) : (openError == ELOOP ? "it is a symbolic link" : "");
  attempt.unsafe = !attempt.why.empty();
  if (attempt.unsafe) return attempt;
  if (!file) {
    attempt.why = std::strerror(openError);
    return attempt;
  }
  // Loaded through the folder held open: whatever happens to the path meanwhile, the file loaded
  // is the one in the folder checked, and the library's $ORIGIN is that folder.
  const std::string held = "/proc/self/fd/" + std::to_string(folder.Get()) + "/" + fileName;
  attempt.module = static_cast<ModuleHandle>(dlopen(held.c_str(), kOpenFlags));
  if (attempt.module == nullptr) {
    const char* error = dlerror();
    attempt.why = error != nullptr ? error : "it does not load";
  }
  return attempt;
}

}  // namespace

const char* ConverterFileName() { return "Quorvellin.so"; }

ModuleHandle Load(const char* fileName) {
  const std::filesystem::path program = ExecutableDirectory();
  if (program.empty()) return nullptr;
  for (const std::filesystem::path& place :
       {program, (program / kInstalledFolder).lexically_normal()}) {
    const Attempt attempt = LoadFrom(place, fileName);
    if (!attempt.found) continue;
    // From here on this place decides: a file that is there but unsafe or broken ends the search.
    if (attempt.unsafe) {
      std::fprintf(stderr, "Not loading the converter %s: %s\n", (place / fileName).c_str(),
                   attempt.why.c_str());
    }
    return attempt.module;
  }
  return nullptr;
}

ModuleHandle LoadFile(const char* path, std::string& why) {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::absolute(path, error);
  if (error || !file.has_filename()) {
    why = "not a file name";
    return nullptr;
  }
  const Attempt attempt = LoadFrom(file.parent_path(), file.filename().c_str());
  why = attempt.why;
  return attempt.module;
}

void* FindEntry(ModuleHandle module, const char* name) {
  // dlsym on a handle also searches the libraries the module links to.
  void* const address = dlsym(module, name);
  link_map* own = nullptr;
  if (address == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &own) != 0) return nullptr;
  Dl_info info{};
  void* definedIn = nullptr;
  void* symbol = nullptr;
  if (dladdr1(address, &info, &definedIn, RTLD_DL_LINKMAP) == 0 || definedIn != own ||
      dladdr1(address, &info, &symbol, RTLD_DL_SYMENT) == 0 || symbol == nullptr) {
    return nullptr;
  }
  // The symbol's type sits in the same bits of st_info for 32-bit and 64-bit objects.
  const unsigned type = ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(symbol)->st_info);
  return type == STT_FUNC || type == STT_GNU_IFUNC ? address : nullptr;
}

void Free(ModuleHandle module) { dlclose(module); }

}  // namespace qv::dynlib
