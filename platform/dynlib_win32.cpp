// Dynamic libraries (Windows): LoadLibraryExA from the program's directory and the system directory
// only, and entries taken only from the library's own code.
#include <windows.h>

#include <cstdint>

#include "platform/dynlib.h"
#include "platform/system_text_win32.h"

namespace qv::dynlib {
namespace {

HMODULE ToModule(ModuleHandle module) { return reinterpret_cast<HMODULE>(module); }

// True when the address lies in a section of the module's image that holds code: an export
// forwarded to another library resolves outside the image, and an exported variable to data.
bool IsOwnCode(HMODULE module, const void* address) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto offset =
      reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(base);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const std::uintptr_t begin = section->VirtualAddress;
    if (offset >= begin && offset < begin + section->Misc.VirtualSize) {
      return (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
    }
  }
  return false;
}

}  // namespace

const char* ConverterFileName() { return "Quorvellin.DLL"; }

ModuleHandle Load(const char* fileName) {
  // Never the current directory nor PATH: a converter planted there must not run in the program.
  // A file that is not a loadable library fails without the system's error box.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = ::LoadLibraryExA(
      fileName, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetErrorMode(previous);
  return reinterpret_cast<ModuleHandle>(module);
}

ModuleHandle LoadFile(const char* path, std::string& why) {
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The library's own folder first for what it links to, as for one found beside the program.
  const HMODULE module = ::LoadLibraryExA(
      path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  const DWORD error = ::GetLastError();
  ::SetErrorMode(previous);
  if (module == nullptr) why = SystemText(error);
  return reinterpret_cast<ModuleHandle>(module);
}

void* FindEntry(ModuleHandle module, const char* name) {
  const FARPROC entry = ::GetProcAddress(ToModule(module), name);
  if (entry == nullptr) return nullptr;
  void* const address = reinterpret_cast<void*>(entry);
  return IsOwnCode(ToModule(module), address) ? address : nullptr;
}

void Free(ModuleHandle module) { ::FreeLibrary(ToModule(module)); }

}  // namespace qv::dynlib
