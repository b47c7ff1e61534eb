#include <windows.h>

#include <stdexcept>

#include "tests/converter/test_plugin.h"

namespace qv::test {
namespace {

// The test program's directory: the test converters are built in relation to it.
std::string ProgramDirectory() {
  char path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
  std::string program(path, length);
  return program.substr(0, program.find_last_of("\\/"));
}

// GetProcAddress gives every entry one function type; the entry's own goes through void*.
void* Entry(void* module, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace

std::string TestPluginPath(const std::string& name) {
  return ProgramDirectory() + "\\" QV_TEST_PLUGIN_DIR "\\" + name + ".dll";
}

std::string ExamplePluginPath(const std::string& name) {
  return ProgramDirectory() + "\\" QV_EXAMPLE_PLUGIN_DIR "\\" + name + ".dll";
}

TestPlugin::TestPlugin(const std::string& path) : m_handle(::LoadLibraryA(path.c_str())) {
  if (m_handle == nullptr) throw std::runtime_error("LoadLibraryA failed: " + path);
}

TestPlugin::~TestPlugin() { ::FreeLibrary(static_cast<HMODULE>(m_handle)); }

CreateBlockAFn TestPlugin::CreateBlockA() const {
  return reinterpret_cast<CreateBlockAFn>(Entry(m_handle, "CreateBlockA"));
}

CreateBlockBFn TestPlugin::CreateBlockB() const {
  return reinterpret_cast<CreateBlockBFn>(Entry(m_handle, "CreateBlockB"));
}

}  // namespace qv::test
