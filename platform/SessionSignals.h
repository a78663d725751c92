#pragma once
#include <string>
#include <vector>

namespace lmr::platform {

// Notices about the user's session and the machine.
enum class TSessionSignal {
  Lock,        // the session was locked
  Unlock,      // the session was unlocked
  Sleep,       // the machine is about to suspend
  Resume,      // the machine has resumed
  EndSession,  // the session ends (logout, or the agent is asked to stop)
};

const char* SessionSignalName(TSessionSignal signal);

// Used like IWindowEventSource: wait on WaitFd() or with Wait(), then ReadPending() drains.
class ISessionSignals {
public:
  virtual ~ISessionSignals() = default;
  // Which sources are in use, e.g. "logind session 3 + SIGTERM" or "SIGTERM only (no logind)".
  virtual std::string SourceName() const = 0;
  virtual int WaitFd() const = 0;
  virtual std::vector<TSessionSignal> ReadPending() = 0;
  virtual std::vector<TSessionSignal> Wait(int timeoutMs) = 0;
};

}  // namespace lmr::platform
