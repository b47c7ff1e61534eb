#include "bench/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qv::bench {
namespace {

// The variable's "NAME=" part, so that an extra variable replaces the inherited one.
std::string NamePart(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string inherited = *entry;
    const bool replaced = std::any_of(
        extraEnvironment.begin(), extraEnvironment.end(),
        [&](const std::string& extra) { return NamePart(extra) == NamePart(inherited); });
    if (!replaced) environment.push_back(inherited);
  }
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> argumentPointers = Pointers(arguments);
  std::vector<char*> environmentPointers = Pointers(environment);
  if (::posix_spawnp(&m_pid, argumentPointers[0], nullptr, nullptr, argumentPointers.data(),
                     environmentPointers.data()) != 0)
    throw std::runtime_error("cannot start " + argv.front());
}

ChildProcess::~ChildProcess() { Stop(SIGTERM); }

bool ChildProcess::HasExited() {
  if (!m_reaped && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_reaped = true;
  return m_reaped;
}

int ChildProcess::Stop(int stopSignal, std::chrono::milliseconds grace) {
  if (HasExited()) return m_status;
  ::kill(m_pid, stopSignal);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (HasExited()) return m_status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, &m_status, 0);
  m_reaped = true;
  return -1;
}

// The first field of a thread's schedstat is its time on a CPU in nanoseconds.
std::int64_t ChildProcess::CpuNs() const {
  std::int64_t total = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(m_pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    std::int64_t onCpu = 0;
    if (stat >> onCpu) total += onCpu;
  }
  return total;
}

bool CanRun(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');) {
    if (!directory.empty() && ::access((directory + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace qv::bench
