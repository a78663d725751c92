#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CommandRunner.h"

namespace lmr::platform::testing {

// Answers from a script keyed by the argument vector joined with blanks; records every call.
class TFakeCommandRunner final : public ICommandRunner {
public:
  TCommandResult Run(const std::vector<std::string>& argv, const std::string& workingFolder,
                     int64_t timeoutMs) override {
    std::lock_guard<std::mutex> lock(FMutex);
    std::string key;
    for (const auto& a : argv) key += (key.empty() ? "" : " ") + a;
    FCalls.push_back(key);
    FLastFolder = workingFolder;
    FLastTimeoutMs = timeoutMs;
    auto it = FScript.find(key);
    if (it != FScript.end()) return it->second;
    TCommandResult r;
    r.Error = "Cannot start " + (argv.empty() ? std::string() : argv[0]);
    return r;
  }
  void Answer(const std::string& commandLine, const std::string& output, int exitCode = 0) {
    TCommandResult r;
    r.Started = true;
    r.ExitCode = exitCode;
    r.Output = output;
    FScript[commandLine] = r;
  }

  std::mutex FMutex;
  std::map<std::string, TCommandResult> FScript;
  std::vector<std::string> FCalls;
  std::string FLastFolder;
  int64_t FLastTimeoutMs = 0;
};

}  // namespace lmr::platform::testing
