// Dynamic libraries (Windows): LoadLibraryExA from the program's directory and the system directory
// only, and entries taken only from the library's own code.
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/dynlib.h"
#include "platform/system_text_win32.h"

namespace qv::dynlib {
namespace {

HMODULE ToModule(ModuleHandle module) { return reinterpret_cast<HMODULE>(module); }

// Why the address is not in a section of the module's image that holds code, or empty when it
// is: an export forwarded to another library resolves outside the image, and an exported variable
// to data.
std::string NotOwnCode(HMODULE module, const void* address) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto offset =
      reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(base);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const std::uintptr_t begin = section->VirtualAddress;
    if (offset >= begin && offset < begin + section->Misc.VirtualSize) {
      const bool code = (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
      return code ? "" : "is data, not a function";
    }
  }
  return "is forwarded to another library";
}

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(module, path, sizeof path);
  return std::string(path, length < sizeof path ? length : 0);
}

// The file the search would have found: in the program's folder, then in the system folder; empty
// when neither has one.
std::string FoundFile(const char* fileName) {
  std::string program = ModulePath(nullptr);
  program.erase(program.find_last_of("\\/") + 1);
  char system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryA(system, sizeof system);
  const std::string systemFolder(system, length < sizeof system ? length : 0);
  for (const std::string& folder : {program, systemFolder + "\\"}) {
    const std::string file = folder + fileName;
    if (::GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) return file;
  }
  return {};
}

// The system's words for a failed load, with its "%1" (the module) put in and without the closing
// full stop, as they go in parentheses.
std::string LoaderMessage(DWORD error, const std::string& file) {
  std::string text = SystemText(error);
  if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, file);
  if (text.ends_with('.')) text.pop_back();
  return text;
}

// LoadLibraryExA with the flags given and the system's error box held back (a file that is not a
// loadable library would otherwise raise one); the module and the loader's error.
struct QuietLoad {
  HMODULE module;
  DWORD error;
};

QuietLoad LoadQuietly(const char* path, DWORD searchFlags) {
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = ::LoadLibraryExA(path, nullptr, searchFlags);
  const DWORD error = ::GetLastError();
  ::SetErrorMode(previous);
  return {module, error};
}

LoadResult LoadedModule(HMODULE module) {
  return {reinterpret_cast<ModuleHandle>(module), ModulePath(module), {}};
}

LoadResult Refused(std::string file, Refusal::Kind kind, std::string systemText = {}) {
  Refusal refusal;
  refusal.kind = kind;
  refusal.path = file;
  refusal.systemText = std::move(systemText);
  return {nullptr, std::move(file), std::move(refusal)};
}

LoadResult NotLoadable(std::string file, DWORD error) {
  std::string systemText = LoaderMessage(error, file);
  return Refused(std::move(file), Refusal::Kind::NotLoadable, std::move(systemText));
}

}  // namespace

std::string LibraryFileName(const std::string& stem) { return stem + ".DLL"; }

// The system directory takes the place of an installed folder of the program's own.
LoadResult Load(const char* fileName, const char*) {
  // Never the current directory nor PATH: a converter planted there must not run in the program.
  const auto [module, error] =
      LoadQuietly(fileName, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr) return LoadedModule(module);
  // A missing library is no failure; one that is there and does not load is.
  std::string file = FoundFile(fileName);
  if (file.empty()) return {};
  return NotLoadable(std::move(file), error);
}

LoadResult LoadFile(const char* path) {
  // What the library links to is looked for in its own folder first, as for one found beside the
  // program.
  const auto [module, error] =
      LoadQuietly(path, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr) return LoadedModule(module);
  if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    return Refused(path, Refusal::Kind::NoSuchFile);
  }
  return NotLoadable(path, error);
}

EntryResult FindEntry(ModuleHandle module, const char* name) {
  const FARPROC entry = ::GetProcAddress(ToModule(module), name);
  if (entry == nullptr) return {};
  void* const address = reinterpret_cast<void*>(entry);
  std::string refusal = NotOwnCode(ToModule(module), address);
  if (!refusal.empty()) return {nullptr, std::move(refusal)};
  return {address, {}};
}

void Free(ModuleHandle module) { ::FreeLibrary(ToModule(module)); }

}  // namespace qv::dynlib
