#pragma once
// The hub's performance snapshot history: snapshots on the maintenance tick, the snapshot nearest
// an event's start, and the resource-use fields of the event; also the remote-session round-trip
// data of the listener.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HubState.h"
#include "PerfMonSnapshotData.h"

namespace lmr::platform {
class IPerfSource;
class IRemoteSessionCounters;
}  // namespace lmr::platform

namespace lmr {

class THubForwarder;
class THubMaintenance;

class THubPerfMon : public IHubModule {
public:
  THubPerfMon(const platform::IPerfSource& source, const platform::IRemoteSessionCounters& remote)
      : FSource(source), FRemote(remote) {}

  void StartUp(THubState& hub, THubStartStage stage) override;

  // The callers hold the performance-history lock.
  int64_t TakePerfMonSnapshotIntoHistoryAndPurgeHistory();
  int64_t FindTimestampOfNearestInHistoryPerfMonSnapshotToTargetTime(int64_t TargetTime) const;
  bool CheckIfPerfMonDataRequired(TLmrEvent& event);
  void PopulateEventWithPerfMonData(TLmrEvent& event);

  // Fills the forwarder's and the maintenance tick's hooks with this history.
  void Connect(THubForwarder& forwarder, THubMaintenance& maintenance);

  const std::vector<int64_t>& SortedKeys() const { return FSortedKeys; }
  const TPerfMonSnapshotDataTables* Snapshot(int64_t key) const;
  bool HistoryCreated() const { return FHistoryCreated; }
  // For tests of the look-up: the keys without snapshots behind them.
  void SetKeysForLookup(std::vector<int64_t> keys) { FSortedKeys = std::move(keys); }

private:
  bool IncludePerfMonData() const { return FHub && FHub->Config && FHub->Config->FIncludePerfMonData; }
  void SuspendPerfMonData();

  const platform::IPerfSource& FSource;
  const platform::IRemoteSessionCounters& FRemote;
  THubState* FHub = nullptr;
  bool FHistoryCreated = false;
  std::map<int64_t, std::unique_ptr<TPerfMonSnapshotDataTables>> FPerfMonSnapshotHistory;
  std::vector<int64_t> FSortedKeys;
  TPerfCounterBaseline FBaseline;
  int FPerfMonSnapshotHistoryMaxEntries = 10;
  std::string FNIEffectiveCapacityFilePath;
};

}  // namespace lmr
