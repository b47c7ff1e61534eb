/*
 * Starts a child with its standard output tied to a pipe, reads that pipe to its end and then
 * reaps the child for its exit code. If the start fails, the output stays empty and the code -1.
 */
#include "tests/ui/run_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

extern char** environ;

namespace qv::ui::test {

ProcessResult RunProcess(const std::string& path) {
  std::array<int, 2> pipeEnds{};
  if (pipe(pipeEnds.data()) != 0) return {-1, {}};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::string program = path;
  std::array<char*, 2> argv = {program.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop would never see end of file.
  close(pipeEnds[1]);

  ProcessResult result{-1, {}};
  std::array<char, 4096> buffer{};
  // Drained before waitpid: a child that fills the pipe would otherwise block, and both would wait
  // forever.
  for (ssize_t got; (got = read(pipeEnds[0], buffer.data(), buffer.size())) > 0;) {
    result.output.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace qv::ui::test
