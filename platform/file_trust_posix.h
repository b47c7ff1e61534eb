// Whether a file may be loaded into the program (POSIX, internal), checked as ssh checks its files:
// the file and every folder from / down to it belong to root or to the user running the program,
// and no one else may change them. What is wrong comes back as a dynlib::Refusal.
#pragma once

#include <filesystem>
#include <utility>

#include "platform/dynlib.h"

namespace qv::file_trust {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
  ~FileDescriptor() { Reset(-1); }
  FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  void Reset(int fd);
  int Get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// A place to look for a file: its folder, opened from / one folder at a time without following a
// link, so that the folders checked are the folders the file is opened through.
struct Place {
  FileDescriptor folder;    // not open when the place does not exist
  dynlib::Refusal problem;  // of the unsafe folder nearest the file, if one is
};

// folder: a real path, without links. A folder that cannot be opened for want of descriptors is the
// place's problem, as it says nothing of whether the file is there.
Place OpenPlace(const std::filesystem::path& folder);

// The refusal of path when error says no descriptor was left to open it (EMFILE, ENFILE); kind
// None for any other error.
dynlib::Refusal NoDescriptorLeft(const std::filesystem::path& path, int error);

// Why the file opened at path must not be loaded; kind None when nothing is wrong.
dynlib::Refusal CheckFile(const FileDescriptor& file, const std::filesystem::path& path);

// Why fileName, there in the place at path, could not be opened with error: it is a link, which is
// never followed, no descriptor was left, or the user may not read it.
dynlib::Refusal CannotOpen(const Place& place, const char* fileName,
                           const std::filesystem::path& path, int error);

}  // namespace qv::file_trust
