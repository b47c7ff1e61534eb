// Dynamic libraries: load a converter library, look up its entries by name, free it.
#pragma once

#include <string>

namespace qv::dynlib {

struct Module;
using ModuleHandle = Module*;  // null: no library

// The converter library's file name on this platform.
const char* ConverterFileName();

// Loads the library with this bare file name, never from the working directory or the library
// search path. POSIX: from exactly two places, in this order: the running program's own directory,
// then the installed program's converter folder, lib/quorvellin/ beside the program's bin/
// directory; never the system's library folders. The first place that holds a file of that name
// decides: when that file fails to load, or it or its folder could be changed by users other than
// its owner and root, the result is null and the other place is not tried; an unsafe file is named
// on standard error with the reason, in one line. Windows: the program's own directory, then the
// system directory, as LoadLibraryExA searches them.
ModuleHandle Load(const char* fileName);

// Loads the library at this path, checked as Load checks the file it finds (POSIX: a regular file,
// not a link, that no one but its owner and root can change, in a folder alike). Null when it is
// missing, refused or fails to load; why then holds the reason in words.
ModuleHandle LoadFile(const char* path, std::string& why);

// The address of the entry exported under exactly this undecorated name, or null. Only a function
// defined by the library itself counts, never a symbol of a library it links to, nor data.
void* FindEntry(ModuleHandle module, const char* name);

// Unloads a library that Load returned (not null).
void Free(ModuleHandle module);

}  // namespace qv::dynlib
