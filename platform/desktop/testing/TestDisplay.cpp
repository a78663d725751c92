#include "TestDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace lmr::platform::testing {

namespace {
bool WaitExit(pid_t pid, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) return true;
    poll(nullptr, 0, 10);
  }
  return false;
}

bool ReadLineFrom(int fd, std::string& buffer, std::string& line, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto nl = buffer.find('\n');
    if (nl != std::string::npos) {
      line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[512];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}
}  // namespace

bool TChildProcess::Start(const std::vector<std::string>& argv, std::string& error, int extraFd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + strerror(errno);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork: ") + strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    if (extraFd >= 0) fcntl(extraFd, F_SETFD, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  FPid = pid;
  FOut = fds[0];
  return true;
}

bool TChildProcess::ReadLine(std::string& line, int timeoutMs) {
  return FOut >= 0 && ReadLineFrom(FOut, FBuffer, line, timeoutMs);
}

void TChildProcess::Stop() {
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    if (!WaitExit(FPid, 3000)) {
      kill(FPid, SIGKILL);
      WaitExit(FPid, 3000);
    }
    FPid = -1;
  }
  if (FOut >= 0) close(FOut);
  FOut = -1;
}

bool TXvfb::Start(std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + strerror(errno);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork: ") + strerror(errno);
    return false;
  }
  if (pid == 0) {
    fcntl(fds[1], F_SETFD, 0);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDERR_FILENO);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  FPid = pid;
  std::string buffer, number;
  bool ok = ReadLineFrom(fds[0], buffer, number, 20000);
  close(fds[0]);
  if (!ok || number.empty()) {
    error = "Xvfb did not start (is it installed?)";
    Stop();
    return false;
  }
  FDisplay = ":" + number;
  setenv("DISPLAY", FDisplay.c_str(), 1);
  return true;
}

void TXvfb::Stop() {
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    if (!WaitExit(FPid, 5000)) {
      kill(FPid, SIGKILL);
      WaitExit(FPid, 3000);
    }
  }
  FPid = -1;
}

bool TSessionBus::Start(std::string& error) {
  if (!FDaemon.Start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, error))
    return false;
  if (!FDaemon.ReadLine(FAddress, 10000) || FAddress.empty()) {
    error = "dbus-daemon did not report its address";
    FDaemon.Stop();
    return false;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", FAddress.c_str(), 1);
  return true;
}

void TSessionBus::Stop() { FDaemon.Stop(); }

}  // namespace lmr::platform::testing
