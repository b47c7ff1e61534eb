/*
 * Runs a program with fork and execve and gathers its two output streams through a pair of pipes.
 * RunChild prepares the argument and environment arrays, the child puts the pipes in place of its
 * standard streams, and the parent closes its own write ends, reads until both streams end and
 * only then waits for the exit status. Waiting first could deadlock with a child blocked on a full
 * pipe.
 */
#include "tests/converter/child_process.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qv::test {
namespace {

// The pointers lead into the given strings, which must outlive the result unchanged; execve needs
// the closing null.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& string : strings) pointers.push_back(string.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Owns both ends. A closed end is -1, so closing it again does nothing.
class Pipe {
 public:
  Pipe() {
    if (pipe(m_fds) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    CloseReader();
    CloseWriter();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int Reader() const { return m_fds[0]; }
  int Writer() const { return m_fds[1]; }
  void CloseReader() { Close(m_fds[0]); }
  void CloseWriter() { Close(m_fds[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int m_fds[2] = {-1, -1};
};

// Reads both pipes until the child has closed both, so that neither can fill up and stall it.
void Collect(Pipe& out, Pipe& err, ChildResult& result) {
  pollfd fds[2] = {{out.Reader(), POLLIN, 0}, {err.Reader(), POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  char buffer[4096];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, as a hang-up can arrive without POLLIN.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so this retires the stream; Pipe still closes the
        // real one.
        fds[i].fd = -1;
      }
    }
  }
}

}  // namespace

ChildResult RunChild(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory,
                     const std::vector<std::string>& environment) {
  // Everything exec needs is prepared before fork: the child only calls async-signal-safe
  // functions.
  std::vector<std::string> argvStrings{program.string()};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envStrings = environment;
  const std::vector<char*> argv = NullTerminated(argvStrings);
  const std::vector<char*> envp = NullTerminated(envStrings);
  const std::string directory = workingDirectory.string();

  Pipe out;
  Pipe err;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out.Writer(), STDOUT_FILENO);
    dup2(err.Writer(), STDERR_FILENO);
    out.CloseReader();
    err.CloseReader();
    out.CloseWriter();
    err.CloseWriter();
    if (chdir(directory.c_str()) == 0) execve(argv[0], argv.data(), envp.data());
    // _exit skips destructors and the flushing of stdio buffers copied from the parent.
    _exit(127);
  }
  // With a write end still open here, the reads would never reach end of file.
  out.CloseWriter();
  err.CloseWriter();
  ChildResult result;
  Collect(out, err, result);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) continue;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace qv::test
