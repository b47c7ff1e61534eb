// Dynamic libraries (POSIX): dlopen from the program's own folders only, of a file the trust
// checks pass (platform/file_trust_posix.h), and entries taken only from the library itself.
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/file_trust_posix.h"

namespace qv::dynlib {
namespace {

namespace fs = std::filesystem;

// Binds every undefined symbol at load time, so a broken library fails to load rather than in the
// middle of a datagram; RTLD_LOCAL keeps its symbols out of the global scope.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

// The running program's directory, or empty when it cannot be told. /proc/self/exe names the real
// file, whatever link the program was started through, so ".." in it is the real parent.
fs::path ExecutableDirectory() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : executable.parent_path();
}

// The dynamic loader's own words for the failure, without the path it was given.
std::string LoaderMessage(const std::string& held) {
  const char* const error = dlerror();
  std::string message = error != nullptr ? error : "unknown error";
  if (message.starts_with(held + ": ")) message.erase(0, held.size() + 2);
  return message;
}

LoadResult Refuse(const fs::path& file, Refusal refusal) {
  return {nullptr, file.string(), std::move(refusal)};
}

}  // namespace

std::string LibraryFileName(const std::string& stem) { return stem + ".so"; }

namespace {

// Loads fileName from the folder when it is there and may be loaded; nothing when the folder or
// the file is not there, and another place may be tried.
std::optional<LoadResult> LoadFrom(const fs::path& candidate, const char* fileName) {
  // The folders are checked as they really are; links on the way are resolved first, as ssh
  // does, and a link that appears meanwhile makes the walk fail.
  std::error_code error;
  const fs::path folder = fs::canonical(candidate, error);
  if (error) return std::nullopt;
  const file_trust::Place place = file_trust::OpenPlace(folder);
  if (!place.folder) {
    if (place.problem.kind != Refusal::Kind::TooManyOpenFiles) return std::nullopt;
    return Refuse(folder / fileName, place.problem);
  }
  const fs::path path = folder / fileName;
  // Not following a link, and not waiting on a FIFO: only a regular file is loaded.
  const file_trust::FileDescriptor file(
      openat(place.folder.Get(), fileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const int openError = file ? 0 : errno;
  if (openError == ENOENT) return std::nullopt;
  // From here on this place decides: a file that is there but unsafe or broken ends the search.
  if (!file) return Refuse(path, file_trust::CannotOpen(place, fileName, path, openError));
  if (Refusal problem = file_trust::CheckFile(file, path); problem.kind != Refusal::Kind::None) {
    return Refuse(path, std::move(problem));
  }
  if (place.problem.kind != Refusal::Kind::None) return Refuse(path, place.problem);
  // Loaded through the folder held open: whatever happens to the path meanwhile, the file loaded
  // is the one in the folder checked, and the library's $ORIGIN is that folder.
  const std::string held = "/proc/self/fd/" + std::to_string(place.folder.Get()) + "/" + fileName;
  errno = 0;
  if (void* const module = dlopen(held.c_str(), kOpenFlags)) {
    return LoadResult{static_cast<ModuleHandle>(module), path.string(), {}};
  }
  // The loader opens the file, and the libraries it needs, with descriptors of its own.
  if (Refusal full = file_trust::NoDescriptorLeft(path, errno); full.kind != Refusal::Kind::None) {
    return Refuse(path, std::move(full));
  }
  Refusal refusal;
  refusal.kind = Refusal::Kind::NotLoadable;
  refusal.path = path.string();
  refusal.systemText = LoaderMessage(held);
  return Refuse(path, std::move(refusal));
}

}  // namespace

LoadResult Load(const char* fileName, const char* installedFolder) {
  const fs::path program = ExecutableDirectory();
  if (program.empty()) return {};
  for (const fs::path& candidate : {program, program / installedFolder}) {
    if (std::optional<LoadResult> loaded = LoadFrom(candidate, fileName)) return *loaded;
  }
  return {};
}

LoadResult LoadFile(const char* path) {
  std::error_code error;
  const fs::path file = fs::absolute(path, error);
  if (!error && file.has_filename()) {
    if (std::optional<LoadResult> loaded = LoadFrom(file.parent_path(), file.filename().c_str())) {
      return *loaded;
    }
  }
  Refusal refusal;
  refusal.kind = Refusal::Kind::NoSuchFile;
  refusal.path = path;
  return {nullptr, path, std::move(refusal)};
}

EntryResult FindEntry(ModuleHandle module, const char* name) {
  // dlsym on a handle also searches the libraries the module links to.
  void* const address = dlsym(module, name);
  link_map* own = nullptr;
  if (address == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &own) != 0) return {};
  Dl_info info{};
  void* definedIn = nullptr;
  if (dladdr1(address, &info, &definedIn, RTLD_DL_LINKMAP) == 0) return {};
  if (definedIn != own) {
    const char* const other = static_cast<const link_map*>(definedIn)->l_name;
    return {nullptr, std::string("is defined in another library (") +
                         (*other != '\0' ? other : "the program") + ")"};
  }
  void* symbol = nullptr;
  if (dladdr1(address, &info, &symbol, RTLD_DL_SYMENT) == 0 || symbol == nullptr) return {};
  // The symbol's type sits in the same bits of st_info for 32-bit and 64-bit objects.
  const unsigned type = ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(symbol)->st_info);
  if (type == STT_FUNC || type == STT_GNU_IFUNC) return {address, {}};
  return {nullptr, "is data, not a function"};
}

void Free(ModuleHandle module) { dlclose(module); }

}  // namespace qv::dynlib
