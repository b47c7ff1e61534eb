/*
 * Starts a tool with posix_spawnp, sends its standard output to a file and waits for its exit
 * status. FileActions releases the spawn settings on each return path.
 */
#include "tests/res/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qv::test {
namespace {

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&m_actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  posix_spawn_file_actions_t* Get() { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
};

}  // namespace

int RunProgram(const std::vector<std::string>& argv, const std::string& stdoutPath) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    // posix_spawnp wants char* but leaves the strings unchanged; they stay owned by argv.
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  FileActions actions;
  posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, stdoutPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], actions.Get(), nullptr, args.data(), environ) != 0) {
    return -1;
  }
  int status = 0;
  // A signal handled here can interrupt the wait, so EINTR tries again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  // A child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qv::test
