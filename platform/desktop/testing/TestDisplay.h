#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace lmr::platform::testing {

// A child process with its standard output on a pipe; stopped (SIGTERM, then SIGKILL) on Stop().
class TChildProcess {
public:
  ~TChildProcess() { Stop(); }
  bool Start(const std::vector<std::string>& argv, std::string& error, int extraFd = -1);
  // Reads one line of the child's output within timeoutMs; false on time-out or end.
  bool ReadLine(std::string& line, int timeoutMs);
  void Stop();
  pid_t Pid() const { return FPid; }

private:
  pid_t FPid = -1;
  int FOut = -1;
  std::string FBuffer;
};

// A virtual X display for one test: Xvfb on a display number it picks itself
// (-displayfd), 1280x1024x24. Start() sets DISPLAY.
class TXvfb {
public:
  ~TXvfb() { Stop(); }
  bool Start(std::string& error);
  void Stop();
  const std::string& Display() const { return FDisplay; }

private:
  pid_t FPid = -1;
  std::string FDisplay;
};

// A private session D-Bus (dbus-daemon --session). Start() sets DBUS_SESSION_BUS_ADDRESS.
class TSessionBus {
public:
  ~TSessionBus() { Stop(); }
  bool Start(std::string& error);
  void Stop();
  const std::string& Address() const { return FAddress; }

private:
  TChildProcess FDaemon;
  std::string FAddress;
};

}  // namespace lmr::platform::testing
