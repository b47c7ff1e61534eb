// News of the network: an interface that came or went, went up or down, gained or lost an
// address. What changed is for the caller to look at again (net_interfaces.h).
#pragma once

#include <cstdint>
#include <memory>

namespace qv::netwatch {

class Watch {
 public:
  Watch();  // watching from now on, when the system lets it
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  bool Watching() const;
  // What wait::ForDatagram waits on for news; -1 when not watching.
  std::intptr_t Handle() const;
  // Takes the news that came, never waiting: true when there was any (or some was lost, the
  // system's queue of it full), and the watch is ready for more.
  bool TakeNews();

 private:
  struct System;  // the platform's side of the watch
  std::unique_ptr<System> m_system;
};

}  // namespace qv::netwatch
