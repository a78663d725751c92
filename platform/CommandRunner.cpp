#include "CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace lmr::platform {
namespace {

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class TSystemCommandRunner final : public ICommandRunner {
public:
  TCommandResult Run(const std::vector<std::string>& argv, const std::string& workingFolder,
                     int64_t timeoutMs) override {
    TCommandResult result;
    if (argv.empty() || argv[0].empty()) {
      result.Error = "No program given";
      return result;
    }
    int out[2];
    int status[2];  // reports an exec failure from the child (close-on-exec)
    if (pipe2(out, O_CLOEXEC) != 0) {
      result.Error = std::string("pipe: ") + std::strerror(errno);
      return result;
    }
    if (pipe2(status, O_CLOEXEC) != 0) {
      result.Error = std::string("pipe: ") + std::strerror(errno);
      close(out[0]);
      close(out[1]);
      return result;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
      result.Error = std::string("fork: ") + std::strerror(errno);
      for (int fd : {out[0], out[1], status[0], status[1]}) close(fd);
      return result;
    }
    if (pid == 0) {
      // Child: own process group so a time-out kills what it started too.
      setpgid(0, 0);
      int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) dup2(devnull, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) {
        int err = errno;
        (void)!write(status[1], &err, sizeof(err));
        _exit(127);
      }
      execvp(args[0], args.data());
      int err = errno;
      (void)!write(status[1], &err, sizeof(err));
      _exit(127);
    }
    setpgid(pid, pid);
    close(out[1]);
    close(status[1]);

    int childErr = 0;
    ssize_t got;
    do {
      got = read(status[0], &childErr, sizeof(childErr));
    } while (got < 0 && errno == EINTR);
    close(status[0]);
    if (got == static_cast<ssize_t>(sizeof(childErr))) {
      result.Error = "Cannot start " + argv[0] + ": " + std::strerror(childErr);
      close(out[0]);
      waitpid(pid, nullptr, 0);
      return result;
    }
    result.Started = true;

    const int64_t deadline = timeoutMs > 0 ? MonotonicMs() + timeoutMs : 0;
    char buf[4096];
    while (true) {
      int wait = -1;
      if (deadline) {
        int64_t left = deadline - MonotonicMs();
        if (left <= 0) {
          result.TimedOut = true;
          break;
        }
        wait = static_cast<int>(left);
      }
      pollfd p{out[0], POLLIN, 0};
      int r = poll(&p, 1, wait);
      if (r < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (r == 0) continue;  // deadline checked above
      ssize_t n = read(out[0], buf, sizeof(buf));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // end of output
      result.Output.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    // Output ended; the program may still run (it closed its output), so the time-out still holds.
    int st = 0;
    bool reaped = false;
    while (!result.TimedOut && deadline) {
      pid_t w = waitpid(pid, &st, WNOHANG);
      if (w == pid || (w < 0 && errno != EINTR)) {
        reaped = true;
        break;
      }
      if (MonotonicMs() >= deadline) {
        result.TimedOut = true;
        break;
      }
      usleep(5000);
    }
    if (result.TimedOut) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      result.Error = "Command " + argv[0] + " did not finish within " + std::to_string(timeoutMs) + " ms and was killed";
    }
    while (!reaped && waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(st) && !result.TimedOut) result.ExitCode = WEXITSTATUS(st);
    return result;
  }
};

}  // namespace

ICommandRunner& SystemCommandRunner() {
  static TSystemCommandRunner runner;
  return runner;
}

}  // namespace lmr::platform
