#pragma once
// The hub service: start-up, the timers of the main loop, the local listener and stop.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DebugService.h"
#include "HubListener.h"
#include "HubState.h"

namespace lmr::platform {
class THttpServer;
}

namespace lmr {

constexpr const char* LmrhubServiceName = "LmrhubSvc";
constexpr const char* LmrhubDisplayName = "Lmr Forwarding Service";

// A timer of the main loop: fires on the main thread when its interval has passed.
struct TMainLoopTimer {
  bool Enabled = false;
  int64_t Interval = 0;  // ms
  int64_t NextDue = 0;   // monotonic ms
};

class TLmrhubSvc : public TServiceModule {
public:
  using TAgentManagerFactory = std::function<std::unique_ptr<IAgentStatusTable>(THubState&)>;

  // endProcess ends the program with the given exit code (main posts a quit and returns the code).
  TLmrhubSvc(THubPlatform platform, std::function<void(int)> endProcess);
  ~TLmrhubSvc() override;

  // Parts of the hub's work, called in the order added.
  void AddModule(IHubModule& module) { FModules.push_back(&module); }
  // Creates the agent manager at start-up; default: the status table kept from the sessions.
  void SetAgentManagerFactory(TAgentManagerFactory factory) { FAgentManagerFactory = std::move(factory); }

  // Service events.
  void Start(bool& started) override;
  bool HasExecuteHandler() const override { return true; }
  void Execute(TDebugServiceThread& thread) override;
  void Stop(bool& stopped) override;
  void Pause();
  void Continue();

  // The delayed start-up (false when it failed and the process was asked to end).
  bool StartUp();
  // Fires every timer that is due; returns ms until the next one is due (at most 1000).
  int64_t RunDueTimers();

  void tmrStartTimer();
  void tmrCheckUXEventDataFileQueueFired();
  void tmrMaintenanceRoutinesFired();

  THubState& State() { return FHub; }
  const TMainLoopTimer& StartTimer() const { return tmrStart; }
  const TMainLoopTimer& UploadTimer() const { return tmrCheckUXEventDataFileQueue; }
  const TMainLoopTimer& MaintenanceTimer() const { return tmrMaintenanceRoutines; }
  bool ListenerActive() const;
  uint16_t ListenerPort() const;  // the bound port while active

private:
  void DoStartUp();
  void DoStop();
  void BuildBanner();
  void ReadHubVersion();
  void StartListener();
  void ConfigureWER();
  void ResetWER();
  void RunModules(THubStartStage stage);
  int64_t Now() const;
  void Enable(TMainLoopTimer& timer, int64_t intervalMs);

  THubState FHub;
  std::function<void(int)> FEndProcess;
  std::vector<IHubModule*> FModules;
  TAgentManagerFactory FAgentManagerFactory;
  THubListener FListener;
  std::unique_ptr<platform::THttpServer> IdHTTPServer;
  bool FVersionRead = false;
  bool FStarted = false;

  TMainLoopTimer tmrStart;
  TMainLoopTimer tmrCheckUXEventDataFileQueue;
  TMainLoopTimer tmrMaintenanceRoutines;
};

// Upload timer: the interval in seconds as ms, at least 10 000; maintenance timer: at least 1 000.
int64_t UploadTimerIntervalMs(int uploadIntervalSec);
int64_t MaintenanceTimerIntervalMs(int sessionCheckIntervalSec);

}  // namespace lmr
