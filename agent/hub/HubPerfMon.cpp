#include "HubPerfMon.h"

#include <algorithm>

#include "Debug.h"
#include "HubForwarder.h"
#include "HubMaintenance.h"
#include "LmrDateConvLib.h"
#include "NIEffectiveCapacity.h"
#include "PerfMonWMISnap.h"
#include "ProcessMetrics.h"
#include "RemoteSessionCounters.h"

namespace lmr {

void THubPerfMon::StartUp(THubState& hub, THubStartStage stage) {
  KeepHub(FHub, hub);
  if (stage == THubStartStage::AgentsAndUploadQueue) {
    hub.PopulateEventWithRTTData = [this](TLmrEvent& event) {
      TNIEffectiveCapacity::PopulateEventWithRTTData(FRemote, event);
    };
  } else if (stage == THubStartStage::Performance) {
    FPerfMonSnapshotHistoryMaxEntries = hub.PerfHistoryMaxEntries;
    FNIEffectiveCapacityFilePath = hub.NIEffectiveCapacityFilePath;
    FHistoryCreated = IncludePerfMonData();
  }
}

void THubPerfMon::Connect(THubForwarder& forwarder, THubMaintenance& maintenance) {
  forwarder.CheckIfPerfMonDataRequired = [this](TLmrEvent& event) { return CheckIfPerfMonDataRequired(event); };
  maintenance.TakePerfMonSnapshotIntoHistoryAndPurgeHistory = [this](THubState&) {
    if (FHistoryCreated) TakePerfMonSnapshotIntoHistoryAndPurgeHistory();
  };
}

const TPerfMonSnapshotDataTables* THubPerfMon::Snapshot(int64_t key) const {
  auto it = FPerfMonSnapshotHistory.find(key);
  return it == FPerfMonSnapshotHistory.end() ? nullptr : it->second.get();
}

void THubPerfMon::SuspendPerfMonData() {
  if (FHub && FHub->Config) FHub->Config->FIncludePerfMonData = false;
}

int64_t THubPerfMon::TakePerfMonSnapshotIntoHistoryAndPurgeHistory() {
  try {
    int64_t key = GetNowAsUTCEpochTimeMilli();
    // Two snapshots in the same millisecond each keep their own key.
    while (FPerfMonSnapshotHistory.count(key) != 0) ++key;
    auto tables = std::make_unique<TPerfMonSnapshotDataTables>();
    bool taken = false;
    {
      TPerfMonWMISnap sampler(FNIEffectiveCapacityFilePath, FSource, &FBaseline);
      taken = sampler.TakePerfMonSnapshot(*tables, key);
    }
    if (!taken) {
      // The failed section was logged; the next snapshot tries again.
      WriteErrorOrDiagnosticEntry(
          "TakePerfMonSnapshotIntoHistoryAndPurgeHistory: Snapshot incomplete, not added to the history.", etWarning,
          1);
      return 0;
    }
    FPerfMonSnapshotHistory.emplace(key, std::move(tables));
    FSortedKeys.insert(std::upper_bound(FSortedKeys.begin(), FSortedKeys.end(), key), key);
    if (static_cast<int64_t>(FSortedKeys.size()) > FPerfMonSnapshotHistoryMaxEntries) {
      FPerfMonSnapshotHistory.erase(FSortedKeys.front());
      FSortedKeys.erase(FSortedKeys.begin());
    }
    WriteErrorOrDiagnosticEntry("tmrMaintenanceRoutinesFired: Returning From _PerfMonSnapshotHistory Update.",
                                etDiagnostic, 1);
    return key;
  } catch (const std::exception& e) {
    SuspendPerfMonData();
    WriteErrorOrDiagnosticEntry(std::string("tmrMaintenanceRoutinesFired: _PerfMonSnapshotHistory Error: ") + e.what() +
                                    " Suspending Perfmon data collection.",
                                etWarning, 1);
    return 0;
  }
}

int64_t THubPerfMon::FindTimestampOfNearestInHistoryPerfMonSnapshotToTargetTime(int64_t TargetTime) const {
  const auto it = std::lower_bound(FSortedKeys.begin(), FSortedKeys.end(), TargetTime);
  const auto i = it - FSortedKeys.begin();
  return i >= 2 ? FSortedKeys[i - 1] : -1;
}

bool THubPerfMon::CheckIfPerfMonDataRequired(TLmrEvent& event) {
  try {
    if (IncludePerfMonData() && FHistoryCreated) {
      PopulateEventWithPerfMonData(event);
      return true;
    }
    UOutputDebugString("Include PerfMon Data is not enabled", 1);
    return false;
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(
        std::string("CheckIfPerfMonSnapshotRequired Error: ") + e.what() + "\r\n" + platform::CurrentCallStack(),
        etError, 1);
    return false;
  }
}

void THubPerfMon::PopulateEventWithPerfMonData(TLmrEvent& event) {
  const int64_t endKey = TakePerfMonSnapshotIntoHistoryAndPurgeHistory();
  const int64_t startKey = FindTimestampOfNearestInHistoryPerfMonSnapshotToTargetTime(event.FEpochTimestamp);
  const TPerfMonSnapshotDataTables* start = Snapshot(startKey);
  if (!start) {
    UOutputDebugString("PopulateEventWithPerfMonData: No start PerfMon snapshot is available in snapshot history.", 1);
    return;
  }
  const TPerfMonSnapshotDataTables* end = Snapshot(endKey);
  if (!end) {
    UOutputDebugString("PopulateEventWithPerfMonData: No end PerfMon snapshot is available in snapshot history.", 1);
    return;
  }
  TPerfMonSysSnapshotData combined;
  {
    TPerfMonWMISnap sampler(FNIEffectiveCapacityFilePath, FSource);
    sampler.CalculatePerfmonResults(combined, *end, *start);
  }
  event.FRUCPUUtil = combined.FSysCPUAllUtilPerCent;
  event.FRURAMUtil = 100.0f - combined.FSysRAMFreePhysicalPercent;
  event.FRULongestDiskQueue = combined.FSysLogicalDisksMaxQueueLength;
  event.FRULongestDiskQueueName = combined.FSysLogicalDisksWithQueues;
  event.FRULargestNetInputUtil = combined.FSysNIsInputMaxRatePercent;
  event.FRULargestNetInputUtilName = combined.FSysNIsInputWithHighRate;
  event.FRULongestNetOutputQueue = combined.FSysNIsOutputMaxQueueLength;
  event.FRULongestNetOutputQueueName = combined.FSysNIsOutputWithQueues;
}

}  // namespace lmr
