// Polling for a condition that another process brings about, with a bound.
#pragma once

#include <chrono>
#include <thread>

namespace qv::test {

// Polls condition every 20 ms until it holds or timeout has passed; returns its last value.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace qv::test
