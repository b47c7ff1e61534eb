// The serial line under Wine: the test runner (wine_run.py) made a pseudo-terminal in raw mode,
// pointed the prefix's COM ports at it and appends what arrives to a file named in
// QV_WINE_COM_LINE; while the file "<that name>.pause" exists, it stops reading the line.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/pty.h"

namespace qv::test {
namespace {

std::uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

}  // namespace

struct Pty::Line {
  std::string capture;
  std::uint64_t taken = 0;  // bytes of the file that belong to earlier lines or were taken

  std::vector<std::uint8_t> Take(std::uint64_t count) {
    std::ifstream file(capture, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(taken));
    std::vector<std::uint8_t> bytes(count);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    taken += bytes.size();
    return bytes;
  }
};

Pty::Pty() : m_line(std::make_unique<Line>()) {
  const char* capture = std::getenv("QV_WINE_COM_LINE");
  if (capture == nullptr) throw std::runtime_error("no COM line: run through wine_run.py");
  m_line->capture = capture;
  m_devicePath = capture;
  // One line serves every test of the run: what an earlier test left on its way is not this one's.
  Drain();
}

Pty::~Pty() { Resume(); }

std::vector<std::uint8_t> Pty::Read(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Available() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return m_line->Take(std::min<std::uint64_t>(count, Available()));
}

std::vector<std::uint8_t> Pty::Drain(std::chrono::milliseconds quiet) {
  // The runner appends at least every few milliseconds while bytes arrive.
  const auto period = std::max(quiet, std::chrono::milliseconds(20));
  for (std::size_t seen = Available();;) {
    std::this_thread::sleep_for(period);
    const std::size_t now = Available();
    if (now == seen) break;
    seen = now;
  }
  return m_line->Take(Available());
}

std::size_t Pty::Available() {
  return static_cast<std::size_t>(FileSize(m_line->capture) - m_line->taken);
}

// The runner writes into the line whatever is appended to "<capture>.answer".
void Pty::Write(const std::vector<std::uint8_t>& bytes) {
  std::ofstream(m_line->capture + ".answer", std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void Pty::Pause() { std::ofstream(m_line->capture + ".pause"); }
void Pty::Resume() { ::DeleteFileA((m_line->capture + ".pause").c_str()); }

DeviceMap::DeviceMap(unsigned, const std::string&) {}
DeviceMap::~DeviceMap() = default;

}  // namespace qv::test
