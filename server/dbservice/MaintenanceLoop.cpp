#include "MaintenanceLoop.h"

#include <exception>

#include "Debug.h"
#include "ProcessMetrics.h"

namespace lmr {

namespace {

struct TStarterTexts {
  const char* Diagnostic;
  const char* ErrorPrefix;
};

// Worker tasks only (indexes 1..6).
TStarterTexts StarterTexts(TDBServiceTask task) {
  switch (task) {
    case TDBServiceTask::CheckLmrEventsFolder:
      return {"FilterLmrEventFilesThread Info: Thread started.", "ExecuteCheckLmrEventsFolder: Error: "};
    case TDBServiceTask::UXAlertChecks:
      return {"FLmrAlertCheckThread Info: Thread started.", "ExecuteUXAlertChecks: Error: "};
    case TDBServiceTask::DXRollingSummaries:
      return {"CreateLmrRollingSummaryThread Info: Thread started.", "StartDXRollingSummaryThread: Error: "};
    case TDBServiceTask::UXPeriodicSummaries:
      return {"CreateLmrPeriodicSummaryThread Info: Thread started.", "StartUXPeriodicSummaryThread: Error: "};
    case TDBServiceTask::DXReportWriter:
      return {"LmrReportWriterThread Info: Thread started.", "ExecuteDXReportWriter: Error: "};
    case TDBServiceTask::DXRecipientChecks:
      return {"LmrRecipientCheckThread Info: Thread started.", "ExecuteDXRecipientChecks: Error: "};
    default:
      return {"", ""};
  }
}

bool IsWorkerTask(TDBServiceTask task) {
  return task >= TDBServiceTask::CheckLmrEventsFolder && task <= TDBServiceTask::DXRecipientChecks;
}

}  // namespace

TMaintenanceLoop::TMaintenanceLoop() {
  SetLimit(TDBServiceTask::BugReports, 5);
  SetLimit(TDBServiceTask::CheckLmrEventsFolder, 5);
  SetLimit(TDBServiceTask::UXAlertChecks, 10);
  SetLimit(TDBServiceTask::DXRollingSummaries, 5);
  SetLimit(TDBServiceTask::UXPeriodicSummaries, 10);
  SetLimit(TDBServiceTask::DXReportWriter, 10);
  SetLimit(TDBServiceTask::DXRecipientChecks, 10);
  SetLimit(TDBServiceTask::DataRetention, 600);
  SetLimit(TDBServiceTask::Watchdog, 300);
}

TMaintenanceLoop::~TMaintenanceLoop() {
  StopWorkerThreads();
  WaitForWorkerThreads();
}

void TMaintenanceLoop::SetWorkerFactory(TDBServiceTask task, TWorkerFactory factory) {
  FFactories[Index(task)] = std::move(factory);
}

void TMaintenanceLoop::SetTaskAction(TDBServiceTask task, std::function<void()> action) {
  FActions[Index(task)] = std::move(action);
}

const char* TMaintenanceLoop::WarningPrefix(TDBServiceTask task) {
  static const char* const prefixes[kDBServiceTaskCount] = {
      "MaintenanceRoutines: CheckForBugReports: Error: ",
      "MaintenanceRoutines: ExecuteCheckLmrEventsFolder: Error: ",
      "MaintenanceRoutines: ExecuteUXAlertChecks: Error: ",
      "MaintenanceRoutines: ExecuteDXRollingSummaries: Error: ",
      "MaintenanceRoutines: ExecuteUXPeriodicSummaries: Error: ",
      "MaintenanceRoutines: ExecuteDXReportWriters: Error: ",
      "MaintenanceRoutines: ExecuteDXRecipientChecks: Error: ",
      "MaintenanceRoutines: CheckDataRetentionPeriods: Error: ",
      "MaintenanceRoutines: RunWatchdog: Error: ",
  };
  return prefixes[Index(task)];
}

void TMaintenanceLoop::MaintenanceRoutines() {
  TEnterLeave enterLeave("MaintenanceRoutines");
  try {
    ++FPassCount;
    for (auto& c : FCounters) ++c;
    // Adopted threads that ended are freed.
    for (auto it = FAdopted.begin(); it != FAdopted.end();) {
      if ((*it)->Ended()) {
        (*it)->WaitFor();
        it = FAdopted.erase(it);
      } else {
        ++it;
      }
    }
    for (size_t i = 0; i < kDBServiceTaskCount; ++i) {
      if (FCounters[i] <= FLimits[i]) continue;
      FCounters[i] = 0;
      RunTask(static_cast<TDBServiceTask>(i));
    }
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(
        std::string("MaintenanceRoutines Error: ") + e.what() + "\r\n" + platform::CurrentCallStack(), etWarning, 1);
  }
}

void TMaintenanceLoop::RunTask(TDBServiceTask task) {
  try {
    if (IsWorkerTask(task)) {
      StartWorker(task);
    } else if (FActions[Index(task)]) {
      FActions[Index(task)]();
    }
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string(WarningPrefix(task)) + e.what() + "\r\n" + platform::CurrentCallStack(),
                                etWarning, 1);
  } catch (...) {
    WriteErrorOrDiagnosticEntry(std::string(WarningPrefix(task)) + "unknown exception\r\n" +
                                    platform::CurrentCallStack(),
                                etWarning, 1);
  }
}

void TMaintenanceLoop::StartWorker(TDBServiceTask task) {
  if (!IsWorkerTask(task)) return;
  auto& slot = FWorkers[Index(task)];
  const TStarterTexts texts = StarterTexts(task);
  try {
    if (slot && !slot->Ended()) return;  // still running
    if (slot) {
      slot->WaitFor();
      slot.reset();
    }
    const TWorkerFactory& factory = FFactories[Index(task)];
    if (!factory) return;
    slot = factory(FContext);
    if (!slot) return;
    slot->Resume();
    WriteErrorOrDiagnosticEntry(texts.Diagnostic, etDiagnostic, 1);
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string(texts.ErrorPrefix) + e.what() + "\r\n" + platform::CurrentCallStack(),
                                etError, 1);
  }
}

void TMaintenanceLoop::AdoptWorker(std::unique_ptr<TLmrWorkerThread> worker) {
  if (worker) FAdopted.push_back(std::move(worker));
}

void TMaintenanceLoop::StopWorkerThreads() {
  for (auto& w : FWorkers)
    if (w) w->SetProcessingComplete();
  for (auto& w : FAdopted) w->SetProcessingComplete();
}

void TMaintenanceLoop::WaitForWorkerThreads() {
  for (auto& w : FWorkers) {
    if (!w) continue;
    w->WaitFor();
    w.reset();
  }
  for (auto& w : FAdopted) w->WaitFor();
  FAdopted.clear();
}

}  // namespace lmr
