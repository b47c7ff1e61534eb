// A converter library loaded by path for the benchmarks, which are not installed where the
// program looks for its converter (its own directory, its installed converter folder). The entries
// are looked up in the loader's order, CreateBlockB only when CreateBlockA is missing.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "engine/converter.h"

namespace qv::bench {

class ConverterPlugin {
 public:
  explicit ConverterPlugin(const std::string& path)
      : m_module(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (m_module == nullptr) throw std::runtime_error("cannot load " + path);
    m_createBlockA = reinterpret_cast<CreateBlockAFn>(::dlsym(m_module, "CreateBlockA"));
    if (m_createBlockA == nullptr)
      m_createBlockB = reinterpret_cast<CreateBlockBFn>(::dlsym(m_module, "CreateBlockB"));
    if (m_createBlockA == nullptr && m_createBlockB == nullptr) {
      ::dlclose(m_module);
      throw std::runtime_error(path + " exports no converter entry");
    }
  }
  ~ConverterPlugin() { ::dlclose(m_module); }
  ConverterPlugin(const ConverterPlugin&) = delete;
  ConverterPlugin& operator=(const ConverterPlugin&) = delete;

  CreateBlockAFn CreateBlockA() const { return m_createBlockA; }
  CreateBlockBFn CreateBlockB() const { return m_createBlockB; }

 private:
  void* m_module;
  CreateBlockAFn m_createBlockA = nullptr;
  CreateBlockBFn m_createBlockB = nullptr;
};

}  // namespace qv::bench
