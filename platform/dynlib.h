// Dynamic libraries: load a converter library, look up its entries by name, free it.
#pragma once

#include <string>

namespace qv::dynlib {

struct Module;
using ModuleHandle = Module*;  // null: no library

// The file name of a library called stem on this platform: "stem.so", "stem.DLL".
std::string LibraryFileName(const std::string& stem);

// Why a library that is there was not loaded: what the checks found, no words of the program's
// (the hosts word it, words/converter_file.h).
struct Refusal {
  enum class Kind {
    None,              // nothing refused
    NoSuchFile,        // LoadFile: there is nothing at the path
    NotRegular,        // (POSIX) not a regular file
    SymbolicLink,      // (POSIX) a link, never followed; target says where it leads
    CannotOpen,        // (POSIX) the user may not read it; systemText says why
    CannotCheck,       // (POSIX) a folder on its path cannot be looked at
    OwnedByOther,      // (POSIX) owned by a user other than root and the one running the program
    WritableByOthers,  // (POSIX) writable by group or others, and no sticky folder of root's
    NotLoadable,       // the loader refused it; systemText holds the loader's words
    TooManyOpenFiles,  // (POSIX) no descriptor was left to open it or a folder on its path with
                       // (EMFILE, ENFILE); systemText says which limit
  };
  // What the kind is about: the file, the folder that holds it, or a folder on the way to it.
  enum class Subject { File, OwnFolder, PathFolder };

  Kind kind = Kind::None;
  Subject subject = Subject::File;
  std::string path;         // the file or folder the kind is about
  std::string systemText;   // CannotOpen: the system's words; NotLoadable: the loader's
  std::string target;       // SymbolicLink: the file the link leads to
  unsigned long owner = 0;  // OwnedByOther: the owner's user id
  std::string user;         // OwnedByOther: the user running the program
  bool othersOwn = false;   // path is owned by another user: a command on it needs root
};

// What the search for a library found. A missing library leaves everything empty; a library found
// but not loaded has a refusal.
struct LoadResult {
  ModuleHandle module = nullptr;  // null: not loaded
  std::string file;               // the file the search settled on, with its folder
  Refusal refusal;                // why it was not loaded
};

// Loads the library with this bare file name, never from the working directory or the library
// search path. POSIX: from exactly two places, in this order: the running program's own directory,
// then installedFolder, relative to it (the installed program's folder for its libraries, as
// "../lib/program" beside the program's bin/ directory); never the system's library folders. The
// first place that holds a file of that name decides: when that file fails to load, or it or a
// folder on its path could be changed by users other than its owner and root, it is not loaded and
// the other place is not tried; the result names such a file with the refusal, for the caller to
// tell. Nothing is printed. Windows: the program's own directory, then the system directory, as
// LoadLibraryExA searches them.
LoadResult Load(const char* fileName, const char* installedFolder);

// Loads the library at this path, checked as Load checks the file it settles on (POSIX: a regular
// file, not a link, that no one but its owner and root can change, in folders alike). A missing
// file is a failure here, refused as NoSuchFile.
LoadResult LoadFile(const char* path);

// An entry looked up by name.
struct EntryResult {
  void* address = nullptr;  // null when the library offers no such entry of its own
  std::string refusal;  // when the name is exported but not taken, why: "is data, not a function"
};

// The entry exported under exactly this undecorated name. Only a function defined by the library
// itself counts, never a symbol of a library it links to, nor data.
EntryResult FindEntry(ModuleHandle module, const char* name);

// Unloads a library that Load returned (not null).
void Free(ModuleHandle module);

}  // namespace qv::dynlib
