#include "tests/support/pty_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qv::test {
namespace {

// Not inherited by the programs a test starts, which would keep the line up after it is closed.
void CloseOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

}  // namespace

PtyReader::PtyReader(Options options, Arrived arrived)
    : m_arrived(std::move(arrived)), m_buffer(options.readSize) {
  int controller = -1;
  int device = -1;
  char name[256] = {};
  if (::openpty(&controller, &device, name, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  m_controller = Fd(controller);
  m_deviceHold = Fd(device);
  CloseOnExec(controller);
  CloseOnExec(device);
  m_devicePath = name;
  if (options.raw) {
    // No program gets "\n" turned into "\r\n", whatever it does to the line itself.
    termios settings{};
    ::tcgetattr(device, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(device, TCSANOW, &settings);
  }
  int commands[2] = {-1, -1};
  if (::pipe2(commands, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  m_commandReader = Fd(commands[0]);
  m_commandWriter = Fd(commands[1]);
  m_reader = std::thread([this] { Collect(); });
}

PtyReader::~PtyReader() { Stop(); }

void PtyReader::Stop() {
  if (!m_reader.joinable()) return;
  Tell('x');
  m_reader.join();
}

void PtyReader::Write(std::span<const std::uint8_t> bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t written = ::write(m_controller.Get(), bytes.data() + sent, bytes.size() - sent);
    if (written < 0 && errno != EINTR) throw std::runtime_error("write to the line failed");
    if (written > 0) sent += static_cast<std::size_t>(written);
  }
}

void PtyReader::Pause() { Tell('p'); }
void PtyReader::Resume() { Tell('r'); }
void PtyReader::ReadSlowly() { Tell('s'); }

void PtyReader::Tell(char command) {
  if (::write(m_commandWriter.Get(), &command, 1) != 1) std::terminate();
}

void PtyReader::Collect() {
  using Clock = std::chrono::steady_clock;
  // Slowly: a tenth of 960 bytes every tenth of a second.
  constexpr std::size_t kSlowPortion = 96;
  constexpr auto kSlowPeriod = std::chrono::milliseconds(100);
  char mode = 'r';  // 'r' reading, 'p' paused, 's' reading slowly
  Clock::time_point nextPortion = Clock::now();
  for (;;) {
    int waitMs = -1;
    bool reading = mode == 'r';
    if (mode == 's') {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextPortion - Clock::now());
      reading = left.count() <= 0;
      waitMs = reading ? -1 : static_cast<int>(left.count());
    }
    pollfd wanted[2] = {{m_commandReader.Get(), POLLIN, 0}, {m_controller.Get(), POLLIN, 0}};
    if (::poll(wanted, reading ? 2 : 1, waitMs) <= 0) continue;
    if (wanted[0].revents != 0) {
      char command = 0;
      if (::read(m_commandReader.Get(), &command, 1) != 1 || command == 'x') return;
      mode = command;
      continue;
    }
    const ssize_t got =
        ::read(m_controller.Get(), m_buffer.data(),
               mode == 's' ? std::min(kSlowPortion, m_buffer.size()) : m_buffer.size());
    if (got <= 0) continue;
    // Handed over first, so that a benchmark's time stamp is the read's.
    m_arrived({m_buffer.data(), static_cast<std::size_t>(got)});
    nextPortion = Clock::now() + kSlowPeriod;
  }
}

}  // namespace qv::test
