#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lmr::platform {

struct TCommandResult {
  bool Started = false;   // the program could be started
  bool TimedOut = false;  // killed because it outlived its time-out
  int ExitCode = -1;      // exit status; -1 when killed by a signal or not started
  std::string Output;     // standard output and standard error, interleaved as written
  std::string Error;      // why it could not be started or was killed
};

// Runs a program with an argument vector (never through a shell).
class ICommandRunner {
public:
  virtual ~ICommandRunner() = default;
  // argv[0] is the program (searched in PATH when it has no "/"); timeoutMs <= 0 waits as long as it takes.
  virtual TCommandResult Run(const std::vector<std::string>& argv, const std::string& workingFolder,
                             int64_t timeoutMs) = 0;
};

ICommandRunner& SystemCommandRunner();

}  // namespace lmr::platform
