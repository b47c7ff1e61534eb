// Dynamic libraries (POSIX): dlopen from the program's own folders only, checked as ssh checks its
// files (the file and every folder from / down to it), and entries taken only from the library
// itself.
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace qv::dynlib {
namespace {

namespace fs = std::filesystem;

// Binds every undefined symbol at load time, so a broken library fails to load rather than in the
// middle of a datagram; RTLD_LOCAL keeps its symbols out of the global scope.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

// The installed program's converter folder, from its bin/ directory; `cmake --install` makes it.
constexpr const char* kInstalledFolder = "../lib/quorvellin";

constexpr const char* kReplaceFix = "Replace it with a converter library built for this system.";

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
  ~FileDescriptor() { Reset(-1); }
  FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  void Reset(int fd) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
  }
  int Get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// Why a file is not loaded, and what makes it loadable; an empty reason: nothing is wrong.
struct Problem {
  std::string reason;
  std::string fix;
};

// The running program's directory, or empty when it cannot be told. /proc/self/exe names the real
// file, whatever link the program was started through, so ".." in it is the real parent.
fs::path ExecutableDirectory() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : executable.parent_path();
}

// The name of the user running the program, for a chown that gives a file to them.
std::string UserName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : std::to_string(geteuid());
}

// A command on what another user owns needs root.
std::string AsOwnerOf(const struct stat& status) {
  return status.st_uid == geteuid() ? "" : "sudo ";
}

// Why users other than root and the one running the program could change this file or folder, or
// replace what it holds; no reason when no one else can. `what` names it in the reason. A folder
// that all may write to but only owners delete from (the sticky bit, as /tmp) holds a path safely
// when root owns it: no one else can replace what it holds.
Problem OthersMayChange(const struct stat& status, const std::string& what, const fs::path& path,
                        bool stickyHolds) {
  if (status.st_uid != 0 && status.st_uid != geteuid()) {
    return {what + " is owned by another user (uid " + std::to_string(status.st_uid) + ")",
            "Run: sudo chown " + UserName() + " " + path.string()};
  }
  const bool sticky = stickyHolds && status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0;
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky) {
    return {what + " is writable by group or others",
            "Run: " + AsOwnerOf(status) + "chmod go-w " + path.string()};
  }
  return {};
}

// A place to look for the library: its folder, opened from / one folder at a time without
// following a link, so that the folders checked are the folders the file is opened through.
struct Place {
  FileDescriptor folder;  // not open when the place does not exist
  Problem problem;        // of the unsafe folder nearest the file, if one is
};

// folder: a real path, without links.
Place OpenPlace(const fs::path& folder) {
  Place place;
  place.folder.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  fs::path walked = "/";
  const auto check = [&place, &walked](bool own) {
    const std::string what = own ? "its folder" : "the folder " + walked.string() + " on its path";
    struct stat status {};
    Problem problem = fstat(place.folder.Get(), &status) != 0
                          ? Problem{what + " cannot be checked", "Run: ls -ld " + walked.string()}
                          : OthersMayChange(status, what, walked, !own);
    if (!problem.reason.empty()) place.problem = std::move(problem);
  };
  for (const fs::path& part : folder.relative_path()) {
    if (!place.folder) return place;
    if (part.empty()) continue;
    check(false);
    place.folder.Reset(
        openat(place.folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    walked /= part;
  }
  if (place.folder) check(true);
  return place;
}

// Why the opened file must not be loaded.
Problem CheckFile(const FileDescriptor& file, const fs::path& path) {
  struct stat status {};
  if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return {"it is not a regular file", kReplaceFix};
  }
  return OthersMayChange(status, "it", path, false);
}

// Why a file that is there could not be opened: it is a link, which is never followed, or the user
// may not read it.
Problem CannotOpen(const Place& place, const char* fileName, const fs::path& path, int error) {
  if (error == ELOOP) {
    std::array<char, PATH_MAX> target{};
    const ssize_t length =
        readlinkat(place.folder.Get(), fileName, target.data(), target.size() - 1);
    const fs::path to =
        path.parent_path() / fs::path(target.data(), target.data() + std::max<ssize_t>(length, 0));
    return {"it is a symbolic link",
            "Run: cp --remove-destination " + to.lexically_normal().string() + " " + path.string()};
  }
  struct stat status {};
  const bool known = fstatat(place.folder.Get(), fileName, &status, AT_SYMLINK_NOFOLLOW) == 0;
  return {std::string("it cannot be opened (") + std::strerror(error) + ")",
          "Run: " + (known ? AsOwnerOf(status) : "") + "chmod a+r " + path.string()};
}

// The dynamic loader's own words for the failure, without the path it was given.
std::string LoaderMessage(const std::string& held) {
  const char* const error = dlerror();
  std::string message = error != nullptr ? error : "unknown error";
  if (message.starts_with(held + ": ")) message.erase(0, held.size() + 2);
  return message;
}

LoadResult Refuse(const fs::path& file, Problem problem) {
  return {nullptr, file.string(), std::move(problem.reason), std::move(problem.fix)};
}

}  // namespace

const char* ConverterFileName() { return "Quorvellin.so"; }

namespace {

// Loads fileName from the folder when it is there and may be loaded; nothing when the folder or
// the file is not there, and another place may be tried.
std::optional<LoadResult> LoadFrom(const fs::path& candidate, const char* fileName) {
  // The folders are checked as they really are; links on the way are resolved first, as ssh
  // does, and a link that appears meanwhile makes the walk fail.
  std::error_code error;
  const fs::path folder = fs::canonical(candidate, error);
  if (error) return std::nullopt;
  const Place place = OpenPlace(folder);
  if (!place.folder) return std::nullopt;
  const fs::path path = folder / fileName;
  // Not following a link, and not waiting on a FIFO: only a regular file is loaded.
  const FileDescriptor file(
      openat(place.folder.Get(), fileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const int openError = file ? 0 : errno;
  if (openError == ENOENT) return std::nullopt;
  // From here on this place decides: a file that is there but unsafe or broken ends the search.
  if (!file) return Refuse(path, CannotOpen(place, fileName, path, openError));
  if (Problem problem = CheckFile(file, path); !problem.reason.empty()) {
    return Refuse(path, std::move(problem));
  }
  if (!place.problem.reason.empty()) return Refuse(path, place.problem);
  // Loaded through the folder held open: whatever happens to the path meanwhile, the file loaded
  // is the one in the folder checked, and the library's $ORIGIN is that folder.
  const std::string held = "/proc/self/fd/" + std::to_string(place.folder.Get()) + "/" + fileName;
  if (void* const module = dlopen(held.c_str(), kOpenFlags)) {
    return LoadResult{static_cast<ModuleHandle>(module), path.string(), {}, {}};
  }
  return Refuse(path, {"it is not a loadable library (" + LoaderMessage(held) + ")", kReplaceFix});
}

}  // namespace

LoadResult Load(const char* fileName) {
  const fs::path program = ExecutableDirectory();
  if (program.empty()) return {};
  for (const fs::path& candidate : {program, program / kInstalledFolder}) {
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
  return {nullptr, path, "there is no such file", "Name the converter library's file."};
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
