#pragma once
// The maintenance tick: crash-report files, the agent management pass, the performance snapshot,
// the downloaded configuration swap and the inventory change check, each on its own tick count.
#include <functional>

#include "HubState.h"

namespace lmr {

class THubMaintenance : public IHubModule {
public:
  void StartUp(THubState& hub, THubStartStage stage) override;
  void MaintenanceTimerFired(THubState& hub) override;

  void MaintenanceRoutines(THubState& hub);
  void CheckForBugReport(const std::string& path);
  void CheckForDownloadedFiles(THubState& hub);

  // Work of other parts of the hub, called on their ticks under their locks.
  std::function<void(THubState&)> TakePerfMonSnapshotIntoHistoryAndPurgeHistory;
  std::function<void(THubState&)> CheckForConfigChanges;

  int FBugReportCounter = 0;
  int FAgentCounter = 0;
  int FPerfSnapshotCounter = 0;
  int FDownloadCounter = 0;
  int FConfigCheckCounter = 0;
  int FPerfSnapshotLimit = 6;
};

}  // namespace lmr
