/*
 * Loads a converter library for as long as a TestPlugin lives and looks up its two entries by
 * exact name. The entry pointers must not be called after the TestPlugin is gone.
 */
#include "tests/converter/test_plugin.h"

#include <dlfcn.h>

#include <stdexcept>

namespace qv::test {

std::string TestPluginPath(const std::string& name) {
  return QV_TEST_PLUGIN_DIR "/" + name + ".so";
}

std::string ExamplePluginPath(const std::string& name) {
  return QV_EXAMPLE_PLUGIN_DIR "/" + name + ".so";
}

TestPlugin::TestPlugin(const std::string& path)
    : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (m_handle == nullptr) throw std::runtime_error(dlerror());
}

TestPlugin::~TestPlugin() { dlclose(m_handle); }

// Null if the name is not found.
CreateBlockAFn TestPlugin::CreateBlockA() const {
  return reinterpret_cast<CreateBlockAFn>(dlsym(m_handle, "CreateBlockA"));
}

CreateBlockBFn TestPlugin::CreateBlockB() const {
  return reinterpret_cast<CreateBlockBFn>(dlsym(m_handle, "CreateBlockB"));
}

}  // namespace qv::test
