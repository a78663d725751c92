#pragma once
#include <memory>
#include <string>

#include "SessionSignals.h"

namespace lmr::platform {

// ISessionSignals from systemd-logind and SIGTERM:
//   Lock, Unlock    org.freedesktop.login1.Session signals of the agent's own session
//   Sleep, Resume   org.freedesktop.login1.Manager PrepareForSleep(true / false)
//   EndSession      SIGTERM to the process (logout ends the session's processes this way)
// Without logind (containers, no system bus) only SIGTERM is watched; SourceName() says so.
// One object per process (it owns the SIGTERM handler while it lives).
class TLogindSessionSignals final : public ISessionSignals {
public:
  struct TOptions {
    std::string BusAddress;   // empty: the system bus
    std::string SessionPath;  // empty: asked of logind for this process
  };
  static std::unique_ptr<TLogindSessionSignals> Open(const TOptions& options);
  ~TLogindSessionSignals() override;

  std::string SourceName() const override;
  int WaitFd() const override;
  std::vector<TSessionSignal> ReadPending() override;
  std::vector<TSessionSignal> Wait(int timeoutMs) override;

private:
  struct TImpl;
  explicit TLogindSessionSignals(std::unique_ptr<TImpl> impl);
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace lmr::platform
