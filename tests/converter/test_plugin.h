// A converter library of the build tree, loaded by path for the length of a test.
#pragma once

#include <string>

#include "engine/converter.h"

namespace qv::test {

// The path of a test converter (tests/converter/plugins/<name>.c) or an SDK example converter.
std::string TestPluginPath(const std::string& name);
std::string ExamplePluginPath(const std::string& name);

class TestPlugin {
 public:
  explicit TestPlugin(const std::string& path);
  ~TestPlugin();
  TestPlugin(const TestPlugin&) = delete;
  TestPlugin& operator=(const TestPlugin&) = delete;

  CreateBlockAFn CreateBlockA() const;
  CreateBlockBFn CreateBlockB() const;

 private:
  void* m_handle;
};

}  // namespace qv::test
