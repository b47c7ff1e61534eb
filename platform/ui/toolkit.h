// The user-interface toolkit of the process. One lives on main's stack (Run makes it) for as long
// as any dialog can exist.
#pragma once

#include <memory>

namespace qv::ui {

class Toolkit {
 public:
  // argc must outlive the toolkit.
  Toolkit(int& argc, char** argv);
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qv::ui
