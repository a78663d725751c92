#include "HubMaintenance.h"

#include "CrashReportEntry.h"

#include <filesystem>

#include "CacheFolderWrapper.h"
#include "Debug.h"
#include "LmrLibFiles.h"
#include "ProcessMetrics.h"

namespace lmr {

namespace fs = std::filesystem;

namespace {
constexpr int kBugReportLimit = 5;
constexpr int kAgentLimit = 5;
constexpr int kDownloadLimit = 10;
constexpr int kConfigCheckLimit = 86400;

bool Due(int& counter, int limit) {
  if (counter <= limit) return false;
  counter = 0;
  return true;
}

void Warn(const std::string& text, const std::exception& e) {
  WriteErrorOrDiagnosticEntry(text + e.what() + "\r\n" + platform::CurrentCallStack(), etWarning, 1);
}
}  // namespace

void THubMaintenance::StartUp(THubState& hub, THubStartStage stage) {
  if (stage == THubStartStage::Performance) FPerfSnapshotLimit = hub.PerfSnapshotTickLimit;
}

void THubMaintenance::MaintenanceTimerFired(THubState& hub) {
  try {
    MaintenanceRoutines(hub);
  } catch (const std::exception& e) {
    Warn("tmrMaintenanceRoutinesFired ERROR: ", e);
  }
}

void THubMaintenance::MaintenanceRoutines(THubState& hub) {
  WriteErrorOrDiagnosticEntry("MaintenanceRoutines: Started", etDiagnostic, 1);
  if (hub.Stopping) {
    WriteErrorOrDiagnosticEntry("MaintenanceRoutines: ServiceStopping so not starting...", etDiagnostic, 1);
    return;
  }
  ++FBugReportCounter;
  ++FAgentCounter;
  ++FPerfSnapshotCounter;
  ++FDownloadCounter;
  ++FConfigCheckCounter;

  try {
    if (Due(FBugReportCounter, kBugReportLimit))
      for (const char* name : {"Lmrhubbugreport.txt", "LmrUPbugreport.txt", "bugreport.txt"})
        CheckForBugReport((fs::path(hub.ExeFolder) / name).string());
  } catch (const std::exception& e) {
    Warn("MaintenanceRoutines: CheckAlerts: Error: ", e);
  }
  try {
    if (Due(FAgentCounter, kAgentLimit)) {
      std::lock_guard<std::mutex> lock(hub.Locks->AgentTable);
      WriteErrorOrDiagnosticEntry("tmrMaintenanceRoutinesFired: Calling AgentManagement.", etDiagnostic, 1);
      if (hub.AgentManager) hub.AgentManager->UpdateLmrupStatusForEachUserSession();
      WriteErrorOrDiagnosticEntry("tmrMaintenanceRoutinesFired: Returned From AgentManagement.", etDiagnostic, 1);
    }
  } catch (const std::exception& e) {
    Warn("MaintenanceRoutines: CheckManageAgents: Error: ", e);
  }
  try {
    if (Due(FPerfSnapshotCounter, FPerfSnapshotLimit) && hub.Config && hub.Config->FIncludePerfMonData) {
      std::lock_guard<std::mutex> lock(hub.Locks->PerfHistory);
      WriteErrorOrDiagnosticEntry("tmrMaintenanceRoutinesFired: Calling TakePerfMonSnapshotIntoHistoryAndPurgeHistory.",
                                  etDiagnostic, 1);
      if (TakePerfMonSnapshotIntoHistoryAndPurgeHistory) TakePerfMonSnapshotIntoHistoryAndPurgeHistory(hub);
      WriteErrorOrDiagnosticEntry(
          "tmrMaintenanceRoutinesFired: Returned From TakePerfMonSnapshotIntoHistoryAndPurgeHistory.", etDiagnostic, 1);
    }
  } catch (const std::exception& e) {
    Warn("MaintenanceRoutines: TakePerfMonSnapshot: Error: ", e);
  }
  try {
    if (Due(FDownloadCounter, kDownloadLimit)) {
      std::lock_guard<std::mutex> lock(hub.Locks->Download);
      CheckForDownloadedFiles(hub);
    }
  } catch (const std::exception& e) {
    Warn("tmrMaintenanceRoutinesFired (Calling CheckForDownloadedFiles) Error: ", e);
  }
  try {
    if (Due(FConfigCheckCounter, kConfigCheckLimit)) {
      std::lock_guard<std::mutex> lock(hub.Locks->ConfigCheck);
      if (CheckForConfigChanges) CheckForConfigChanges(hub);
    }
  } catch (const std::exception& e) {
    Warn("tmrMaintenanceRoutinesFired (Calling CheckForConfigChanges) Error: ", e);
  }
}

void THubMaintenance::CheckForBugReport(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  const std::string text = ReadFileWholeOrThrow(path);
  WriteCrashReportEntry(text);
  if (!fs::remove(path, ec) || ec)
    WriteErrorOrDiagnosticEntry("Failed to delete bug report: \r\n" + path, etDiagnostic, 1);
}

void THubMaintenance::CheckForDownloadedFiles(THubState& hub) {
  try {
    std::error_code ec;
    if (!fs::exists(hub.ConfigDownloadFilePath, ec)) return;
    // Each step is a rename, so EndpointConfig.json is always a whole file.
    if (fs::exists(hub.ConfigJSONPreviousFilePath, ec)) fs::remove(hub.ConfigJSONPreviousFilePath, ec);
    if (fs::exists(hub.ConfigJSONFilePath, ec)) fs::rename(hub.ConfigJSONFilePath, hub.ConfigJSONPreviousFilePath, ec);
    fs::rename(hub.ConfigDownloadFilePath, hub.ConfigJSONFilePath, ec);
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("TLmrhubSvc.CheckForDownloadedFiles: Error: ") + e.what(), etWarning, 1);
  }
}

}  // namespace lmr
