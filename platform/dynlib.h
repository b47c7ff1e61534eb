// Dynamic libraries: load a converter library, look up its entries by name, free it.
#pragma once

#include <string>

namespace qv::dynlib {

struct Module;
using ModuleHandle = Module*;  // null: no library

// The converter library's file name on this platform.
const char* ConverterFileName();

// What the search for a library found. A missing library leaves everything empty; a library found
// but not loaded has a reason and a fix.
struct LoadResult {
  ModuleHandle module = nullptr;  // null: not loaded
  std::string file;               // the file the search settled on, with its folder
  std::string reason;             // why it was not loaded: "it is writable by group or others"
  std::string fix;                // what makes it loadable: "Run: chmod go-w /opt/Quorvellin.so"
};

// Loads the library with this bare file name, never from the working directory or the library
// search path. POSIX: from exactly two places, in this order: the running program's own directory,
// then the installed program's converter folder, lib/quorvellin/ beside the program's bin/
// directory; never the system's library folders. The first place that holds a file of that name
// decides: when that file fails to load, or it or a folder on its path could be changed by users
// other than its owner and root, it is not loaded and the other place is not tried; the result
// names such a file with the reason and the fix, for the caller to tell. Nothing is printed.
// Windows: the program's own directory, then the system directory, as LoadLibraryExA searches them.
LoadResult Load(const char* fileName);

// Loads the library at this path, checked as Load checks the file it settles on (POSIX: a regular
// file, not a link, that no one but its owner and root can change, in folders alike). A missing
// file is a failure here, with its reason and fix.
LoadResult LoadFile(const char* path);

// An entry looked up by name.
struct EntryResult {
  void* address = nullptr;  // null when the library offers no such entry of its own
  std::string refusal;      // when the name is exported but not taken, why: "is data, not a function"
};

// The entry exported under exactly this undecorated name. Only a function defined by the library
// itself counts, never a symbol of a library it links to, nor data.
EntryResult FindEntry(ModuleHandle module, const char* name);

// Unloads a library that Load returned (not null).
void Free(ModuleHandle module);

}  // namespace qv::dynlib
