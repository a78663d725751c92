#pragma once
// Web application watchdog: probes the start page of each running web application and restarts
// its service when the page cannot be fetched or lacks the expected text.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"

namespace lmr::platform {
class IProcessTable;
class IServiceControl;
}  // namespace lmr::platform

namespace lmr {

struct TWatchedWebApp {
  std::string ServiceName;
  std::string PortText;      // ":8077"
  std::string ExpectedText;  // must appear in the start page (any case)
};

// LmrAdminAppModule (":8077", "Admin App") and LmrWorkbenchAppModule (":8096", "Workbench").
std::vector<TWatchedWebApp> DefaultWatchedWebApps();

// Probe base address from the web-service address: scheme and host only ("https://S" for
// "https://S:86/LmrWebService"); "http://127.0.0.1" when the address has no host.
std::string WatchdogProbeBase(const std::string& webServiceURL);

class TLmrWatchdogThread {
public:
  // Interfaces not owned; they must outlive the thread.
  TLmrWatchdogThread(platform::IServiceControl& services, platform::IProcessTable& processes,
                     const platform::IClock& clock, std::string probeBase,
                     std::vector<TWatchedWebApp> apps = DefaultWatchedWebApps());
  ~TLmrWatchdogThread();  // asks the thread to finish and joins it
  TLmrWatchdogThread(const TLmrWatchdogThread&) = delete;
  TLmrWatchdogThread& operator=(const TLmrWatchdogThread&) = delete;

  void Start();  // runs Execute on its own thread
  void Execute();
  void ExecuteLmrWatchdogRoutine();
  bool Finished() const { return FThreadFinished; }
  void Join();

  int64_t FProbeConnectTimeoutMs = 10000;
  int64_t FProbeTotalTimeoutMs = 30000;

private:
  platform::IServiceControl& FServices;
  platform::IProcessTable& FProcesses;
  const platform::IClock& FClock;
  std::string FLmrWebServiceURL;
  std::vector<TWatchedWebApp> FApps;
  std::atomic<bool> FThreadFinished{false};
  std::atomic<bool> FProcessingComplete{false};
  std::jthread FThread;
};

// Task 9 of the service's maintenance loop: reads the interval, skips the first due pass after a
// start, then starts one watchdog pass per due pass. The latest pass is kept and joined before the
// next one starts and at destruction, so no thread outlives its owner.
class TLmrWatchdogScheduler {
public:
  TLmrWatchdogScheduler(platform::IServiceControl& services, platform::IProcessTable& processes,
                        const platform::IClock& clock);
  ~TLmrWatchdogScheduler();

  void StartUp() { FFirstRun = true; }
  // delayMinutes: DBServiceWatchdogMainLoopDelay; webServiceURL: LmrWebServiceURL.
  void RunWatchdog(int32_t delayMinutes, const std::string& webServiceURL);

  bool Off() const { return FOff; }
  int TaskLimit() const { return FTaskLimit; }
  TLmrWatchdogThread* Latest() { return FLatest.get(); }
  void Stop();  // joins the latest pass

  std::vector<TWatchedWebApp> FApps = DefaultWatchedWebApps();

private:
  platform::IServiceControl& FServices;
  platform::IProcessTable& FProcesses;
  const platform::IClock& FClock;
  bool FOff = true;
  bool FFirstRun = true;
  int FTaskLimit = 300;
  std::unique_ptr<TLmrWatchdogThread> FLatest;
};

}  // namespace lmr
