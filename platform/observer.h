// Test seams (internal): a function a test sets to watch what a real part does, or to make it fail
// where the real part cannot be made to fail on demand. Empty, and so off, unless a test sets it;
// the program checks it before each call, which costs a load.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace qv {

template <typename Signature>
class Observer;

template <typename Result, typename... Args>
class Observer<Result(Args...)> {
 public:
  // Null turns it off.
  void Set(std::function<Result(Args...)> function) { m_function = std::move(function); }
  bool IsSet() const { return static_cast<bool>(m_function); }

  // The observer's answer; `otherwise` when none is set.
  template <typename Answer = Result>
  Answer Ask(std::type_identity_t<Answer> otherwise, Args... args) const {
    return m_function ? m_function(std::forward<Args>(args)...) : otherwise;
  }
  void Notify(Args... args) const {
    if (m_function) m_function(std::forward<Args>(args)...);
  }

 private:
  std::function<Result(Args...)> m_function;
};

}  // namespace qv
