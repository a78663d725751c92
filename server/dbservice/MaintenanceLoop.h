#pragma once
// The database service's maintenance pass: nine counters, their limits, the tasks in order and
// the starter rule of the worker threads.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LmrWorkerThread.h"

namespace lmr {

// Tasks in the order a pass runs them.
enum class TDBServiceTask {
  BugReports = 0,        // crash-report files
  CheckLmrEventsFolder,  // staging-file loader thread
  UXAlertChecks,         // alert-check thread
  DXRollingSummaries,    // rolling-summary thread
  UXPeriodicSummaries,   // periodic-summary thread
  DXReportWriter,        // report-writer thread
  DXRecipientChecks,     // report e-mail thread
  DataRetention,         // purges
  Watchdog,              // web-application watchdog
  Count
};
constexpr size_t kDBServiceTaskCount = static_cast<size_t>(TDBServiceTask::Count);

class TMaintenanceLoop {
public:
  TMaintenanceLoop();
  ~TMaintenanceLoop();  // tells every worker to finish and joins it
  TMaintenanceLoop(const TMaintenanceLoop&) = delete;
  TMaintenanceLoop& operator=(const TMaintenanceLoop&) = delete;

  // The context handed to every new worker (set before the first pass).
  void SetContext(TWorkerContext context) { FContext = std::move(context); }
  const TWorkerContext& Context() const { return FContext; }

  // Worker tasks (CheckLmrEventsFolder .. DXRecipientChecks): the factory of the thread the
  // task starts. A task without a factory does nothing.
  void SetWorkerFactory(TDBServiceTask task, TWorkerFactory factory);
  // Other tasks (BugReports, DataRetention, Watchdog): the action the task runs.
  void SetTaskAction(TDBServiceTask task, std::function<void()> action);

  // A task runs when its counter, after the pass added 1, is greater than its limit.
  void SetLimit(TDBServiceTask task, int64_t limit) { FLimits[Index(task)] = limit; }
  int64_t Limit(TDBServiceTask task) const { return FLimits[Index(task)]; }
  void ResetCounter(TDBServiceTask task) { FCounters[Index(task)] = 0; }
  int64_t Counter(TDBServiceTask task) const { return FCounters[Index(task)]; }

  // One pass: adds 1 to every counter and runs the due tasks in order. Each task is guarded on
  // its own; nothing escapes.
  void MaintenanceRoutines();
  int64_t PassCount() const { return FPassCount; }

  // Starts the task's worker unless one is still running; a worker that ended (finished, failed
  // to connect or threw) is freed and a new one started.
  void StartWorker(TDBServiceTask task);
  // The current worker of a task (null when none was started).
  TLmrWorkerThread* Worker(TDBServiceTask task) const { return FWorkers[Index(task)].get(); }
  // Threads a task action starts itself (the watchdog): stopped and joined with the others.
  void AdoptWorker(std::unique_ptr<TLmrWorkerThread> worker);

  // Tells every running worker to finish.
  void StopWorkerThreads();
  // Waits for every worker to end and frees them.
  void WaitForWorkerThreads();

  static const char* WarningPrefix(TDBServiceTask task);

private:
  static size_t Index(TDBServiceTask task) { return static_cast<size_t>(task); }
  void RunTask(TDBServiceTask task);

  TWorkerContext FContext;
  std::array<int64_t, kDBServiceTaskCount> FCounters{};
  std::array<int64_t, kDBServiceTaskCount> FLimits{};
  std::array<TWorkerFactory, kDBServiceTaskCount> FFactories;
  std::array<std::function<void()>, kDBServiceTaskCount> FActions;
  std::array<std::unique_ptr<TLmrWorkerThread>, kDBServiceTaskCount> FWorkers;
  std::vector<std::unique_ptr<TLmrWorkerThread>> FAdopted;
  int64_t FPassCount = 0;
};

}  // namespace lmr
