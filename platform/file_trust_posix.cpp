// The ssh-style checks of a file to load (POSIX).
#include "platform/file_trust_posix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>

namespace qv::file_trust {
namespace {

namespace fs = std::filesystem;
using Kind = dynlib::Refusal::Kind;
using Subject = dynlib::Refusal::Subject;

// The name of the user running the program, who could own the file instead.
std::string UserName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : std::to_string(geteuid());
}

dynlib::Refusal Found(Kind kind, Subject subject, const fs::path& path) {
  dynlib::Refusal refusal;
  refusal.kind = kind;
  refusal.subject = subject;
  refusal.path = path.string();
  return refusal;
}

// Why users other than root and the one running the program could change this file or folder, or
// replace what it holds; kind None when no one else can. A folder that all may write to but only
// owners delete from (the sticky bit, as /tmp) holds a path safely when root owns it: no one else
// can replace what it holds.
dynlib::Refusal OthersMayChange(const struct stat& status, Subject subject, const fs::path& path,
                                bool stickyHolds) {
  if (status.st_uid != 0 && status.st_uid != geteuid()) {
    dynlib::Refusal refusal = Found(Kind::OwnedByOther, subject, path);
    refusal.owner = status.st_uid;
    refusal.user = UserName();
    refusal.othersOwn = true;
    return refusal;
  }
  const bool sticky = stickyHolds && status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0;
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky) {
    dynlib::Refusal refusal = Found(Kind::WritableByOthers, subject, path);
    refusal.othersOwn = status.st_uid != geteuid();
    return refusal;
  }
  return {};
}

}  // namespace

void FileDescriptor::Reset(int fd) {
  if (m_fd >= 0) close(m_fd);
  m_fd = fd;
}

dynlib::Refusal NoDescriptorLeft(const fs::path& path, int error) {
  if (error != EMFILE && error != ENFILE) return {};
  dynlib::Refusal refusal = Found(Kind::TooManyOpenFiles, Subject::File, path);
  refusal.systemText = std::strerror(error);
  return refusal;
}

Place OpenPlace(const fs::path& folder) {
  Place place;
  place.folder.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  fs::path walked = "/";
  const auto noteOpenFailure = [&place, &walked] {
    if (dynlib::Refusal full = NoDescriptorLeft(walked, errno); full.kind != Kind::None) {
      full.subject = Subject::PathFolder;
      place.problem = std::move(full);
    }
  };
  const auto check = [&place, &walked](bool own) {
    const Subject subject = own ? Subject::OwnFolder : Subject::PathFolder;
    struct stat status {};
    dynlib::Refusal problem = fstat(place.folder.Get(), &status) != 0
                                  ? Found(Kind::CannotCheck, subject, walked)
                                  : OthersMayChange(status, subject, walked, !own);
    if (problem.kind != Kind::None) place.problem = std::move(problem);
  };
  if (!place.folder) noteOpenFailure();
  for (const fs::path& part : folder.relative_path()) {
    if (!place.folder) return place;
    if (part.empty()) continue;
    check(false);
    walked /= part;
    place.folder.Reset(
        openat(place.folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!place.folder) noteOpenFailure();
  }
  if (place.folder) check(true);
  return place;
}

dynlib::Refusal CheckFile(const FileDescriptor& file, const fs::path& path) {
  struct stat status {};
  if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return Found(Kind::NotRegular, Subject::File, path);
  }
  return OthersMayChange(status, Subject::File, path, false);
}

dynlib::Refusal CannotOpen(const Place& place, const char* fileName, const fs::path& path,
                           int error) {
  if (error == ELOOP) {
    std::array<char, PATH_MAX> target{};
    const ssize_t length =
        readlinkat(place.folder.Get(), fileName, target.data(), target.size() - 1);
    const fs::path to =
        path.parent_path() / fs::path(target.data(), target.data() + std::max<ssize_t>(length, 0));
    dynlib::Refusal refusal = Found(Kind::SymbolicLink, Subject::File, path);
    refusal.target = to.lexically_normal().string();
    return refusal;
  }
  if (dynlib::Refusal full = NoDescriptorLeft(path, error); full.kind != Kind::None) return full;
  struct stat status {};
  const bool known = fstatat(place.folder.Get(), fileName, &status, AT_SYMLINK_NOFOLLOW) == 0;
  dynlib::Refusal refusal = Found(Kind::CannotOpen, Subject::File, path);
  refusal.systemText = std::strerror(error);
  refusal.othersOwn = known && status.st_uid != geteuid();
  return refusal;
}

}  // namespace qv::file_trust
