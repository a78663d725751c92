#pragma once
// The database service module: waits for PostgreSQL, opens (or creates) both databases, then runs
// the one-second maintenance loop that starts the worker threads, picks up crash reports and purges.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "MaintenanceLoop.h"
#include "Platform.h"
#include "ServerServiceShell.h"

namespace lmr {

inline constexpr const char* kDBServiceName = "LmrDBServiceSvc";
inline constexpr const char* kDBServiceDisplayName = "LmrDBService";
inline constexpr const char* kDBServiceDescription = "Lmr DB Service";

// Uses the clock, secret protector, system information, version information and process table of
// the platform bundle; the watchdog worker also its service control.
class TLmrDBServiceSvc : public TServerServiceShell {
public:
  // programFolder empty: the folder of the executable.
  TLmrDBServiceSvc(platform::TPlatform platform, std::string programFolder);
  ~TLmrDBServiceSvc() override;

  // Service handlers.
  void Stop(bool& stopped) override;
  // From the thread that stops the service: the loop ends and a running purge is cancelled.
  void StopRequested() override;
  void ServicePause();
  void ServiceContinue();

  // One try of the start-up timer: true when PostgreSQL answered and StartUp ran.
  bool tmrStartUpTimer();
  bool StartUp();
  bool OpenLmrDatabasesAndCreateLmrTablesIfMissing();
  // Runs passes until the stop flag is set or the thread is told to end.
  void ExecuteMaintenanceRoutinesLoop(TDebugServiceThread& thread);
  void StopWorkerThreads() { FLoop.StopWorkerThreads(); }
  void CheckForBugReport(const std::string& path);
  void CheckDataRetentionPeriods();
  void ServiceStop();

  // The loop and its workers: other worker kinds are plugged in here before the service starts.
  TMaintenanceLoop& Loop() { return FLoop; }
  // Valid after StartUp (main thread only).
  const std::string& StagingFolder() const { return FStagingFolder; }
  int EventRetentionDays() const { return FEventRetentionDays; }
  int SummaryRetentionDays() const { return FSummaryRetentionDays; }
  bool Looping() const { return FLooping; }
  bool StartUpDone() const { return FStartUpDone; }

protected:
  void StartUpTimerFired() override { tmrStartUpTimer(); }
  void MaintenanceTimerFired(TDebugServiceThread& thread) override { ExecuteMaintenanceRoutinesLoop(thread); }

private:
  std::string FReportsFolder;
  std::string FDumpFileBasePath;
  std::string FStagingFolder;
  TMaintenanceLoop FLoop;

  int FEventRetentionDays = 90;
  int FSummaryRetentionDays = 365;
  std::atomic<bool> FStopLoop{false};
  std::atomic<bool> FLooping{false};
  std::atomic<bool> FStartUpDone{false};
};

}  // namespace lmr
