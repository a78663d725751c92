#include "LmrWatchdogThread.h"

#include <utility>

#include "Debug.h"
#include "LmrLib.h"
#include "LmrLibHttp.h"
#include "LmrLibProcess.h"
#include "ProcessTable.h"
#include "ServiceControl.h"

namespace lmr {

std::vector<TWatchedWebApp> DefaultWatchedWebApps() {
  return {{"LmrAdminAppModule", ":8077", "Admin App"}, {"LmrWorkbenchAppModule", ":8096", "Workbench"}};
}

std::string WatchdogProbeBase(const std::string& webServiceURL) {
  std::string url = text::Trim(webServiceURL);
  std::string scheme = "http";
  size_t p = url.find("://");
  std::string rest = url;
  if (p != std::string::npos) {
    scheme = text::LowerCase(url.substr(0, p));
    rest = url.substr(p + 3);
  }
  if (scheme != "http" && scheme != "https") scheme = "http";
  rest = rest.substr(0, rest.find_first_of("/?#"));
  size_t at = rest.rfind('@');  // user information is never sent
  if (at != std::string::npos) rest = rest.substr(at + 1);
  std::string host;
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    host = close == std::string::npos ? "" : rest.substr(0, close + 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  if (host.empty()) return "http://127.0.0.1";
  return scheme + "://" + host;
}

TLmrWatchdogThread::TLmrWatchdogThread(platform::IServiceControl& services, platform::IProcessTable& processes,
                                       const platform::IClock& clock, std::string probeBase,
                                       std::vector<TWatchedWebApp> apps)
    : FServices(services),
      FProcesses(processes),
      FClock(clock),
      FLmrWebServiceURL(std::move(probeBase)),
      FApps(std::move(apps)) {}

TLmrWatchdogThread::~TLmrWatchdogThread() {
  FProcessingComplete = true;
  Join();
  UOutputDebugString("Destroy: TLmrWatchdogThread");
}

void TLmrWatchdogThread::Start() {
  FThread = std::jthread([this] { Execute(); });
}

void TLmrWatchdogThread::Join() {
  if (FThread.joinable()) FThread.join();
}

void TLmrWatchdogThread::Execute() {
  UOutputDebugString("Entering: TCreateLmrWatchdogThread.Execute");
  try {
    FThreadFinished = false;
    if (FLmrWebServiceURL.empty()) FLmrWebServiceURL = "http://127.0.0.1";
    ExecuteLmrWatchdogRoutine();
  } catch (const std::exception& e) {
    ReportException("TCreateLmrWatchdogThread.Execute", e);
  }
  FThreadFinished = true;
  FProcessingComplete = true;
  UOutputDebugString("Leaving: TCreateLmrWatchdogThread.Execute");
}

void TLmrWatchdogThread::ExecuteLmrWatchdogRoutine() {
  try {
    for (const TWatchedWebApp& app : FApps) {
      const std::string& name = app.ServiceName;
      // A stopped application is left alone.
      if (GetServiceCurrentState(FServices, name) != 4) continue;
      std::string response, error;
      if (HTTPGetContainsText(FLmrWebServiceURL + app.PortText, app.ExpectedText, response, error,
                              FProbeConnectTimeoutMs, FProbeTotalTimeoutMs))
        continue;
      WriteErrorOrDiagnosticEntry("TLmrWatchdogThread: " + name + " service check failed with error:" + error,
                                  etError, 1);
      WriteErrorOrDiagnosticEntry("TLmrWatchdogThread: Restarting " + name + " UniGUI service", etWarning, 1);
      // Only the service's own main process is killed.
      int pid = GetServiceProcessID(FServices, name);
      if (pid != 0) {
        std::string killError;
        if (FProcesses.Terminate(pid, killError))
          WriteErrorOrDiagnosticEntry("TLmrWatchdogThread: Stopped process for " + name + " UniGUI service",
                                      etInformation, 1);
        else
          WriteErrorOrDiagnosticEntry("TLmrWatchdogThread: Could not stop process for " + name + " UniGUI service",
                                      etWarning, 1);
      }
      std::string output;
      FServices.Stop(name, output);
      UOutputDebugString("net stop " + name + ": " + output);
      output.clear();
      FServices.Start(name, output);
      UOutputDebugString("net start " + name + ": " + output);
      for (int waited = 0; waited < 5000 && !FProcessingComplete; waited += 100) FClock.SleepMs(100);
      int state = GetServiceCurrentState(FServices, name);
      if (state == 4)
        WriteErrorOrDiagnosticEntry("TLmrWatchdogThread: Restarted " + name + " UniGUI service", etWarning, 1);
      else
        WriteErrorOrDiagnosticEntry("TLmrWatchdogThread: Restart failed for " + name +
                                        " UniGUI service. Status: " + ServiceStateToString(state),
                                    etWarning, 1);
    }
  } catch (const std::exception& e) {
    ReportException("ExecuteLmrWatchdogRoutine", e);
  }
}

TLmrWatchdogScheduler::TLmrWatchdogScheduler(platform::IServiceControl& services, platform::IProcessTable& processes,
                                             const platform::IClock& clock)
    : FServices(services), FProcesses(processes), FClock(clock) {}

TLmrWatchdogScheduler::~TLmrWatchdogScheduler() { Stop(); }

void TLmrWatchdogScheduler::Stop() { FLatest.reset(); }

void TLmrWatchdogScheduler::RunWatchdog(int32_t delayMinutes, const std::string& webServiceURL) {
  try {
    if (delayMinutes == 0) {
      FOff = true;
      FTaskLimit = 300;
      return;
    }
    if (delayMinutes > 0) {
      FOff = false;
      FTaskLimit = delayMinutes * 60;
    }
    if (FFirstRun) {
      FFirstRun = false;
      return;
    }
    if (FOff) return;
    // The previous pass has long ended (the interval is minutes); join it before the next.
    FLatest.reset();
    FLatest = std::make_unique<TLmrWatchdogThread>(FServices, FProcesses, FClock, WatchdogProbeBase(webServiceURL),
                                                   FApps);
    FLatest->Start();
    WriteErrorOrDiagnosticEntry("LmrWatchdogThread Info: Thread complete.", etDiagnostic, 1);
  } catch (const std::exception& e) {
    ReportException("ExecuteWatchdog:", e);
  }
}

}  // namespace lmr
