#include "PerfMonWMISnap.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

#include "Debug.h"
#include "LmrLib.h"
#include "PerfSource.h"
#include "ProcessMetrics.h"

namespace lmr {

// How the Windows counters are read here:
//   processor queue length   runnable threads of /proc/stat (procs_running)
//   idle / clock counters    idle + I/O wait time and all time of all processors, 100-ns units
//   logical disks            mounted file systems, named by mount point; their queue is the average
//                            number of I/Os in flight since the previous snapshot (weighted I/O time),
//                            or the I/Os in flight now when there is no previous snapshot
//   system drive             the root file system "/"
//   page file drive          the mount point holding the swap area (a swap partition: its device)
//   memory                   MemAvailable and MemTotal, both bytes div 1000
//   page rates               pages swapped in and out per second since the previous snapshot

namespace {

constexpr const char* kRootMount = "/";
constexpr float kBusyInputPercent = 80.0f;
constexpr int64_t kBusyOutputQueue = 2;

uint64_t DeviceNumber(uint32_t major, uint32_t minor) { return (static_cast<uint64_t>(major) << 32) | minor; }

void Warn(const char* prefix, const std::string& message) {
  WriteErrorOrDiagnosticEntry(prefix + message + "\r\n" + platform::CurrentCallStack(), etWarning, 1);
}

uint32_t PerSecond(uint64_t from, uint64_t to, int64_t ms) {
  if (ms <= 0 || to < from) return 0;
  const double rate = static_cast<double>(to - from) * 1000.0 / static_cast<double>(ms);
  return rate >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(std::nearbyint(rate));
}

std::string Hex(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

template <typename T>
T Larger(T start, T end) {
  return end > start ? end : start;
}
template <typename T>
T Smaller(T start, T end) {
  return end < start ? end : start;
}

}  // namespace

TPerfMonWMISnap::TPerfMonWMISnap(const std::string& PNIEffectiveCapacityFilePath, const platform::IPerfSource& source,
                                 TPerfCounterBaseline* baseline)
    : FNIEffectiveCapacity(std::make_unique<TNIEffectiveCapacity>(PNIEffectiveCapacityFilePath)),
      FNIEffectiveCapacityFilePath(PNIEffectiveCapacityFilePath),
      FSource(source),
      FBaseline(baseline) {}

TPerfMonWMISnap::~TPerfMonWMISnap() {
  try {
    if (FNIEffectiveCapacity && !FNIEffectiveCapacityFilePath.empty())
      FNIEffectiveCapacity->SaveValues(FNIEffectiveCapacityFilePath);
  } catch (const std::exception& e) {
    Warn("TPerfMonWMISnap7 Warning: ", e.what());
  }
}

bool TPerfMonWMISnap::TakePerfMonSnapshot(TPerfMonSnapshotDataTables& PPerfMonSnapshotDataTables,
                                          int64_t PSnapshotTimestamp) {
  UOutputDebugString("TakePerfMonSnapshot ID: " + Hex(&PPerfMonSnapshotDataTables), 1);
  PPerfMonSnapshotDataTables.FSnapshotTimestamp = PSnapshotTimestamp;
  WriteErrorOrDiagnosticEntry("perfMonWMISnap.TakePerfMonSnapshot. Calling PopulateSystemInformationData", etDiagnostic,
                              1);
  PopulateSystemInformationData(PPerfMonSnapshotDataTables);
  WriteErrorOrDiagnosticEntry("perfMonWMISnap.TakePerfMonSnapshot. Calling PopulatePerfMonSysSnapshotData",
                              etDiagnostic, 1);
  return PopulatePerfMonSysSnapshotData(PPerfMonSnapshotDataTables);
}

void TPerfMonWMISnap::PopulateSystemInformationData(TPerfMonSnapshotDataTables& tables) {
  if (!tables.FSystemInfoSnapshot) tables.FSystemInfoSnapshot = std::make_unique<TSystemInfoSnapshotData>();
  TSystemInfoSnapshotData& info = *tables.FSystemInfoSnapshot;
  FSystemDrive = kRootMount;
  try {
    std::vector<platform::TSwapArea> swaps;
    std::vector<platform::TMountSpace> mounts;
    std::string error;
    if (FSource.ReadSwapAreas(swaps, error) && FSource.ReadMounts(mounts, error)) {
      for (const auto& swap : swaps) {
        FPageFileDrive = swap.FileName;
        FPageFileDevice = DeviceNumber(swap.Major, swap.Minor);
        FHasPageFileDevice = swap.Major != 0 || swap.Minor != 0;
        for (const auto& m : mounts)
          if (m.Major == swap.Major && m.Minor == swap.Minor) {
            FPageFileDrive = m.MountPoint;
            break;
          }
      }
    }
  } catch (const std::exception&) {
  }
  try {
    info.FSysInfoCPUCount = FSource.CpuCount();
  } catch (const std::exception&) {
    info.FSysInfoCPUCount = 0;
  }
  try {
    platform::TMemoryCounters memory;
    std::string error;
    info.FSysInfoRAMSizeKBytes =
        FSource.ReadMemory(memory, error) ? static_cast<int64_t>(memory.TotalBytes / 1000) : 0;
  } catch (const std::exception&) {
    info.FSysInfoRAMSizeKBytes = 0;
  }
}

bool TPerfMonWMISnap::PopulatePerfMonSysSnapshotData(TPerfMonSnapshotDataTables& tables) {
  if (!tables.FPerfMonSysSnapshotData) tables.FPerfMonSysSnapshotData = std::make_unique<TPerfMonSysSnapshotData>();
  if (!tables.FSystemInfoSnapshot) tables.FSystemInfoSnapshot = std::make_unique<TSystemInfoSnapshotData>();
  TPerfMonSysSnapshotData& d = *tables.FPerfMonSysSnapshotData;
  const TSystemInfoSnapshotData& info = *tables.FSystemInfoSnapshot;
  const int64_t now = tables.FSnapshotTimestamp;
  bool result = true;
  auto fail = [](const std::string& error) { throw std::runtime_error(error); };

  // 1: processor queue per processor
  try {
    platform::TCpuCounters cpu;
    std::string error;
    if (!FSource.ReadCpu(cpu, error)) fail(error);
    try {
      if (info.FSysInfoCPUCount == 0) throw std::runtime_error("Division by zero");
      d.FSysCPUAllQueueLength = static_cast<uint32_t>(
          std::nearbyint(static_cast<double>(cpu.ProcsRunning) / static_cast<double>(info.FSysInfoCPUCount)));
    } catch (const std::exception& e) {
      Warn("TPerfMonWMISnap1 Warning: ", e.what());
      d.FSysCPUAllQueueLength = 0;
    }
  } catch (const std::exception& e) {
    Warn(" TPerfMonWMISnap1 Warning: ", e.what());
    d.FSysCPUAllQueueLength = 0;
    result = false;
  }

  // 2: idle time and clock of all processors
  try {
    platform::TCpuCounters cpu;
    std::string error;
    if (!FSource.ReadCpu(cpu, error)) fail(error);
    UOutputDebugString("Pass PercentProcessorTime: _Total", 1);
    d.FSysCPU_N = cpu.IdleTime100ns;
    d.FSysCPU_D = cpu.TotalTime100ns;
  } catch (const std::exception& e) {
    Warn(" TPerfMonWMISnap3 Warning: ", e.what());
    d.FSysCPU_N = 0;
    d.FSysCPU_D = 0;
    result = false;
  }

  // 3: network interface readings
  try {
    std::vector<platform::TNetInterfaceCounters> nis;
    std::string error;
    if (!FSource.ReadNetInterfaces(nis, error)) fail(error);
    for (const auto& ni : nis) {
      FNIEffectiveCapacity->AddInputValue(ni.Name, "", static_cast<int64_t>(ni.BytesReceived), ni.Description);
      UOutputDebugString("TPerfMonWMISnap1 NET INPUT:  NIName: " + ni.Name +
                             " NIMaxInputRate: " + std::to_string(ni.BytesReceived),
                         1);
      FNIEffectiveCapacity->AddOutputValue(ni.Name, "", ni.OutputQueueLength, ni.Description);
      UOutputDebugString("TPerfMonWMISnap1 NET OUTPUT:  NIName: " + ni.Name +
                             " NIMaxOutputRate: " + std::to_string(ni.OutputQueueLength),
                         1);
    }
  } catch (const std::exception& e) {
    Warn("TPerfMonWMISnap6 Warning: ", e.what());
    result = false;
  }

  // 4: network summary over every known interface
  try {
    d.FSysNIsOutputMaxQueueLength = 0;
    d.FSysNIsOutputWithQueuesCount = 0;
    d.FSysNIsOutputWithQueues.clear();
    for (const auto& [key, r] : FNIEffectiveCapacity->FNIEffectiveCapacityTable) {
      if (r->NILastOutputQueueLength > d.FSysNIsOutputMaxQueueLength)
        d.FSysNIsOutputMaxQueueLength = static_cast<int32_t>(r->NILastOutputQueueLength);
      if (r->NILastOutputQueueLength >= kBusyOutputQueue) {
        ++d.FSysNIsOutputWithQueuesCount;
        d.FSysNIsOutputWithQueues += (d.FSysNIsOutputWithQueues.empty() ? "" : ",") + r->NIIDString();
      }
    }
    d.FSysNIsInputMaxRatePercent = 0;
    d.FSysNIsInputWithHighRateCount = 0;
    d.FSysNIsInputWithHighRate.clear();
    for (const auto& [key, r] : FNIEffectiveCapacity->FNIEffectiveCapacityTable) {
      if (!(r->NILastInputRateAsPercentOfMax > kBusyInputPercent)) continue;
      if (r->NILastInputRateAsPercentOfMax > d.FSysNIsInputMaxRatePercent)
        d.FSysNIsInputMaxRatePercent = r->NILastInputRateAsPercentOfMax;
      ++d.FSysNIsInputWithHighRateCount;
      d.FSysNIsInputWithHighRate += (d.FSysNIsInputWithHighRate.empty() ? "" : ",") + r->NIIDString();
    }
  } catch (const std::exception& e) {
    Warn("TPerfMonWMISnap7 Warning: ", e.what());
    result = false;
  }

  // 5: disk queues of the mounted file systems
  try {
    d.FSysLogicalDisksMaxQueueLength = 0;
    d.FSysLogicalDisksWithQueues.clear();
    std::vector<platform::TDiskCounters> disks;
    std::vector<platform::TMountSpace> mounts;
    std::string error;
    if (!FSource.ReadDisks(disks, error)) fail(error);
    if (!FSource.ReadMounts(mounts, error)) fail(error);
    const bool haveBaseline = FBaseline && FBaseline->FDisksTimestamp != 0 && now > FBaseline->FDisksTimestamp;
    std::map<uint64_t, uint32_t> queueOf;
    for (const auto& disk : disks) {
      const uint64_t dev = DeviceNumber(disk.Major, disk.Minor);
      uint64_t queue = disk.InFlight;
      if (haveBaseline) {
        auto it = FBaseline->FDiskWeightedIoTimeMs.find(dev);
        if (it != FBaseline->FDiskWeightedIoTimeMs.end() && disk.WeightedIoTimeMs >= it->second)
          queue = static_cast<uint64_t>(std::nearbyint(static_cast<double>(disk.WeightedIoTimeMs - it->second) /
                                                       static_cast<double>(now - FBaseline->FDisksTimestamp)));
      }
      queueOf[dev] = static_cast<uint32_t>(std::min<uint64_t>(queue, 0x7fffffff));
    }
    struct TRow {
      std::string Name;
      uint32_t Queue;
    };
    std::vector<TRow> rows;
    std::map<uint64_t, bool> seen;
    uint32_t total = 0;
    for (const auto& m : mounts) {
      const uint64_t dev = DeviceNumber(m.Major, m.Minor);
      if (seen[dev]) continue;  // one row per device, under its first mount point
      seen[dev] = true;
      auto it = queueOf.find(dev);
      const uint32_t queue = it == queueOf.end() ? 0 : it->second;
      rows.push_back({m.MountPoint, queue});
      total += queue;
    }
    rows.push_back({"_Total", total});
    bool pageFileRow = false;
    for (const auto& row : rows) {
      if (static_cast<int64_t>(row.Queue) > d.FSysLogicalDisksMaxQueueLength)
        d.FSysLogicalDisksMaxQueueLength = static_cast<int32_t>(row.Queue);
      if (row.Queue > 0)
        d.FSysLogicalDisksWithQueues += (d.FSysLogicalDisksWithQueues.empty() ? "" : "|") + row.Name;
      if (!FPageFileDrive.empty() && row.Name == FPageFileDrive) {
        d.FSysPagefileDiskQueueLength = row.Queue;
        pageFileRow = true;
      }
    }
    if (!pageFileRow && FHasPageFileDevice) {  // a swap partition has no mount point
      auto it = queueOf.find(FPageFileDevice);
      if (it != queueOf.end()) d.FSysPagefileDiskQueueLength = it->second;
    }
    if (FBaseline) {
      FBaseline->FDisksTimestamp = now;
      FBaseline->FDiskWeightedIoTimeMs.clear();
      for (const auto& disk : disks)
        FBaseline->FDiskWeightedIoTimeMs[DeviceNumber(disk.Major, disk.Minor)] = disk.WeightedIoTimeMs;
    }
  } catch (const std::exception& e) {
    Warn(" TPerfMonWMISnap8 Warning: ", e.what());
    d.FSysLogicalDisksMaxQueueLength = 0;
    d.FSysPagefileDiskQueueLength = 0;
    result = false;
  }

  // 6: free space of the system drive
  try {
    std::vector<platform::TMountSpace> mounts;
    std::string error;
    if (!FSource.ReadMounts(mounts, error)) fail(error);
    for (const auto& m : mounts) {
      if (m.MountPoint != FSystemDrive) continue;
      if (m.SizeBytes == 0) throw std::runtime_error("Division by zero");
      d.FSysOSDiskFreeSpacePercent =
          static_cast<float>(static_cast<double>(m.AvailableBytes) / static_cast<double>(m.SizeBytes) * 100.0);
      d.FSysOSDiskFreeSpaceKBytes = m.AvailableBytes / 1000;
    }
  } catch (const std::exception& e) {
    Warn(" TPerfMonWMISnap10 Warning: ", e.what());
    d.FSysOSDiskFreeSpacePercent = 0;
    result = false;
  }

  // 7: memory and paging
  try {
    platform::TMemoryCounters memory;
    platform::TPagingCounters paging;
    std::string error;
    if (!FSource.ReadMemory(memory, error)) fail(error);
    if (!FSource.ReadPaging(paging, error)) fail(error);
    d.FSysRAMFreePhysicalKBytes = memory.AvailableBytes / 1000;
    if (info.FSysInfoRAMSizeKBytes == 0) throw std::runtime_error("Division by zero");
    d.FSysRAMFreePhysicalPercent = static_cast<float>(static_cast<double>(d.FSysRAMFreePhysicalKBytes) /
                                                      static_cast<double>(info.FSysInfoRAMSizeKBytes) * 100.0);
    d.FSysRAMPageInputRate = 0;
    d.FSysRAMPageOutputRate = 0;
    if (FBaseline && FBaseline->FPagingTimestamp != 0 && now > FBaseline->FPagingTimestamp) {
      const int64_t ms = now - FBaseline->FPagingTimestamp;
      d.FSysRAMPageInputRate = PerSecond(FBaseline->FPaging.PagesSwappedIn, paging.PagesSwappedIn, ms);
      d.FSysRAMPageOutputRate = PerSecond(FBaseline->FPaging.PagesSwappedOut, paging.PagesSwappedOut, ms);
    }
    d.FSysRAMPageRate = d.FSysRAMPageInputRate + d.FSysRAMPageOutputRate;
    if (FBaseline) {
      FBaseline->FPagingTimestamp = now;
      FBaseline->FPaging = paging;
    }
  } catch (const std::exception& e) {
    Warn(" TPerfMonWMISnap12 Warning: ", e.what());
    d.FSysRAMFreePhysicalPercent = 0;
    d.FSysRAMPageInputRate = 0;
    d.FSysRAMPageOutputRate = 0;
    d.FSysRAMPageRate = 0;
    result = false;
  }
  return result;
}

void TPerfMonWMISnap::CalculatePerfmonResults(TPerfMonSysSnapshotData& PPerfMonSysSnapshotDataCombined,
                                              const TPerfMonSnapshotDataTables& PPerfMonSnapshotDataTablesEnd,
                                              const TPerfMonSnapshotDataTables& PPerfMonSnapshotDataTablesStart) {
  CombineSystemSnapshotTables(PPerfMonSnapshotDataTablesStart, PPerfMonSnapshotDataTablesEnd,
                              PPerfMonSysSnapshotDataCombined);
}

float TPerfMonWMISnap::CalculateCPUUtilisationFromSnapshots(const TPerfMonSnapshotDataTables& start,
                                                            const TPerfMonSnapshotDataTables& end) {
  const auto& s = *start.FPerfMonSysSnapshotData;
  const auto& e = *end.FPerfMonSysSnapshotData;
  const double d = static_cast<double>(e.FSysCPU_D) - static_cast<double>(s.FSysCPU_D);
  if (d == 0) throw std::runtime_error("Floating point division by zero");
  const double n = static_cast<double>(e.FSysCPU_N) - static_cast<double>(s.FSysCPU_N);
  return static_cast<float>(std::fabs((1.0 - n / d) * 100.0));
}

void TPerfMonWMISnap::CombineSystemSnapshotTables(const TPerfMonSnapshotDataTables& start,
                                                  const TPerfMonSnapshotDataTables& end,
                                                  TPerfMonSysSnapshotData& c) {
  const auto& s = *start.FPerfMonSysSnapshotData;
  const auto& e = *end.FPerfMonSysSnapshotData;
  c.FSysCPUAllUtilPerCent = CalculateCPUUtilisationFromSnapshots(start, end);
  c.FSysCPUAllQueueLength = Larger(s.FSysCPUAllQueueLength, e.FSysCPUAllQueueLength);
  c.FSysOSDiskFreeSpaceKBytes = Smaller(s.FSysOSDiskFreeSpaceKBytes, e.FSysOSDiskFreeSpaceKBytes);
  c.FSysOSDiskFreeSpacePercent = Smaller(s.FSysOSDiskFreeSpacePercent, e.FSysOSDiskFreeSpacePercent);
  c.FSysLogicalDisksMaxQueueLength = Larger(s.FSysLogicalDisksMaxQueueLength, e.FSysLogicalDisksMaxQueueLength);
  c.FSysLogicalDisksWithQueues = JoinDelimitedLists(e.FSysLogicalDisksWithQueues, s.FSysLogicalDisksWithQueues, ";",
                                                    c.FSysLogicalDisksWithQueuesCount);
  c.FSysRAMFreePhysicalKBytes = Larger(s.FSysRAMFreePhysicalKBytes, e.FSysRAMFreePhysicalKBytes);
  c.FSysRAMFreePhysicalPercent = Larger(s.FSysRAMFreePhysicalPercent, e.FSysRAMFreePhysicalPercent);
  c.FSysRAMPageInputRate = Larger(s.FSysRAMPageInputRate, e.FSysRAMPageInputRate);
  c.FSysRAMPageOutputRate = Larger(s.FSysRAMPageOutputRate, e.FSysRAMPageOutputRate);
  c.FSysRAMPageRate = Larger(s.FSysRAMPageRate, e.FSysRAMPageRate);
  c.FSysPagefileDiskQueueLength = Larger(s.FSysPagefileDiskQueueLength, e.FSysPagefileDiskQueueLength);
  c.FSysNIsOutputMaxQueueLength = Larger(s.FSysNIsOutputMaxQueueLength, e.FSysNIsOutputMaxQueueLength);
  c.FSysNIsOutputWithQueues = JoinDelimitedLists(e.FSysNIsOutputWithQueues, s.FSysNIsOutputWithQueues, ";",
                                                 c.FSysNIsOutputWithQueuesCount);
  c.FSysNIsInputMaxRatePercent = Larger(s.FSysNIsInputMaxRatePercent, e.FSysNIsInputMaxRatePercent);
  c.FSysNIsInputWithHighRate = JoinDelimitedLists(e.FSysNIsInputWithHighRate, s.FSysNIsInputWithHighRate, ";",
                                                  c.FSysNIsInputWithHighRateCount);
}

std::string TPerfMonWMISnap::JoinDelimitedLists(const std::string& endList, const std::string& startList,
                                                const std::string& delimiter, int32_t& itemCount) {
  std::string joined = text::Trim(endList) + delimiter + text::Trim(startList);
  const std::string twice = delimiter + delimiter;
  for (size_t pos; (pos = joined.find(twice)) != std::string::npos;) joined.replace(pos, twice.size(), delimiter);
  if (joined.compare(0, delimiter.size(), delimiter) == 0) joined.erase(0, delimiter.size());
  if (joined.size() >= delimiter.size() && joined.compare(joined.size() - delimiter.size(), delimiter.size(), delimiter) == 0)
    joined.erase(joined.size() - delimiter.size());
  itemCount = 0;
  if (!joined.empty()) {
    itemCount = 1;
    for (size_t pos = 0; (pos = joined.find(delimiter, pos)) != std::string::npos; pos += delimiter.size()) ++itemCount;
  }
  return joined;
}

}  // namespace lmr
