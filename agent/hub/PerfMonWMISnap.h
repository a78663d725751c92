#pragma once
// The performance sampler: fills one snapshot from the machine's counters and combines the
// snapshots at an event's start and end into the values the event carries.
#include <cstdint>
#include <memory>
#include <string>

#include "NIEffectiveCapacity.h"
#include "PerfMonSnapshotData.h"

namespace lmr::platform {
class IPerfSource;
}

namespace lmr {

class TPerfMonWMISnap {
public:
  // baseline: raw counters of the previous snapshot, updated by every snapshot (may be null).
  TPerfMonWMISnap(const std::string& PNIEffectiveCapacityFilePath, const platform::IPerfSource& source,
                  TPerfCounterBaseline* baseline = nullptr);
  ~TPerfMonWMISnap();  // saves the capacities
  TPerfMonWMISnap(const TPerfMonWMISnap&) = delete;
  TPerfMonWMISnap& operator=(const TPerfMonWMISnap&) = delete;

  bool TakePerfMonSnapshot(TPerfMonSnapshotDataTables& PPerfMonSnapshotDataTables, int64_t PSnapshotTimestamp);
  void PopulateSystemInformationData(TPerfMonSnapshotDataTables& tables);
  bool PopulatePerfMonSysSnapshotData(TPerfMonSnapshotDataTables& tables);
  void CalculatePerfmonResults(TPerfMonSysSnapshotData& PPerfMonSysSnapshotDataCombined,
                               const TPerfMonSnapshotDataTables& PPerfMonSnapshotDataTablesEnd,
                               const TPerfMonSnapshotDataTables& PPerfMonSnapshotDataTablesStart);
  // Throws when both snapshots carry the same clock value.
  static float CalculateCPUUtilisationFromSnapshots(const TPerfMonSnapshotDataTables& start,
                                                    const TPerfMonSnapshotDataTables& end);
  static void CombineSystemSnapshotTables(const TPerfMonSnapshotDataTables& start,
                                          const TPerfMonSnapshotDataTables& end, TPerfMonSysSnapshotData& combined);
  // E + delimiter + S, trimmed, doubled delimiters folded, one leading and trailing one dropped.
  static std::string JoinDelimitedLists(const std::string& endList, const std::string& startList,
                                        const std::string& delimiter, int32_t& itemCount);

  std::unique_ptr<TNIEffectiveCapacity> FNIEffectiveCapacity;
  std::string FNIEffectiveCapacityFilePath;
  std::string FSystemDrive;    // the root file system's mount point, "/"
  std::string FPageFileDrive;  // mount point holding the swap area (a swap partition: its device file)

private:
  const platform::IPerfSource& FSource;
  TPerfCounterBaseline* FBaseline;
  uint64_t FPageFileDevice = 0;  // device number of the swap area, 0 when none
  bool FHasPageFileDevice = false;
};

}  // namespace lmr
