#pragma once
// The records of one performance snapshot, and of the combination of two.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "PerfSource.h"

namespace lmr {

class TSystemInfoSnapshotData {
public:
  int32_t FSysInfoCPUCount = 0;
  int64_t FSysInfoRAMSizeKBytes = 0;  // bytes div 1000
};

class TPerfMonSysSnapshotData {
public:
  int64_t FSnapshotTimestamp = 0;
  uint64_t FSysCPU_N = 0;  // idle time, 100-ns units
  uint64_t FSysCPU_D = 0;  // the matching clock, 100-ns units
  float FSysCPUAllUtilPerCent = 0;
  uint32_t FSysCPUAllQueueLength = 0;
  uint64_t FSysOSDiskFreeSpaceKBytes = 0;
  float FSysOSDiskFreeSpacePercent = 0;
  int32_t FSysLogicalDisksMaxQueueLength = 0;
  int32_t FSysLogicalDisksWithQueuesCount = 0;
  std::string FSysLogicalDisksWithQueues;
  uint64_t FSysRAMFreePhysicalKBytes = 0;
  float FSysRAMFreePhysicalPercent = 0;
  uint32_t FSysRAMPageInputRate = 0;
  uint32_t FSysRAMPageOutputRate = 0;
  uint32_t FSysRAMPageRate = 0;
  uint32_t FSysPagefileDiskQueueLength = 0;
  int32_t FSysNIsOutputMaxQueueLength = 0;
  int32_t FSysNIsOutputWithQueuesCount = 0;
  std::string FSysNIsOutputWithQueues;
  float FSysNIsInputMaxRatePercent = 0;
  int32_t FSysNIsInputWithHighRateCount = 0;
  std::string FSysNIsInputWithHighRate;
};

class TPerfMonSnapshotDataTables {
public:
  TPerfMonSnapshotDataTables()
      : FSystemInfoSnapshot(std::make_unique<TSystemInfoSnapshotData>()),
        FPerfMonSysSnapshotData(std::make_unique<TPerfMonSysSnapshotData>()) {}
  int64_t FSnapshotTimestamp = 0;
  std::unique_ptr<TSystemInfoSnapshotData> FSystemInfoSnapshot;
  std::unique_ptr<TPerfMonSysSnapshotData> FPerfMonSysSnapshotData;
};

// Linux counts paging and disk time cumulatively: the raw counters of the previous snapshot,
// from which the next one derives its per-second rates and average disk queues. The owner keeps
// it between samplers; without a previous reading the rates are 0 and disk queues are the I/Os
// in flight.
struct TPerfCounterBaseline {
  int64_t FPagingTimestamp = 0;  // UTC ms of the paging reading; 0 = none yet
  platform::TPagingCounters FPaging;
  int64_t FDisksTimestamp = 0;  // UTC ms of the disk reading; 0 = none yet
  std::map<uint64_t, uint64_t> FDiskWeightedIoTimeMs;  // device number (major << 32 | minor) -> counter
};

}  // namespace lmr
