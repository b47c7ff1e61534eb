// Dynamic libraries: load a converter library, look up its entries by name, free it.
#pragma once

namespace qv::dynlib {

struct Module;
using ModuleHandle = Module*;  // null: no library

// The converter library's file name on this platform.
const char* ConverterFileName();

// Loads the library with this bare file name; null on failure. The running program's directory is
// searched first, then the platform's standard library search; the current directory is not
// searched on purpose. A file of that name in the program's directory that fails to load ends the
// search.
ModuleHandle Load(const char* fileName);

// The address of the entry exported under exactly this undecorated name, or null.
void* FindEntry(ModuleHandle module, const char* name);

// Unloads a library that Load returned (not null).
void Free(ModuleHandle module);

}  // namespace qv::dynlib
