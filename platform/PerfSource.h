#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lmr::platform {

// Raw machine counters for the performance sampler. Cumulative counters only grow (until a
// reboot or a device reset); rates come from the difference of two readings.

struct TCpuCounters {
  uint64_t IdleTime100ns = 0;   // idle + I/O wait time of all processors, 100-ns units
  uint64_t TotalTime100ns = 0;  // all time of all processors, 100-ns units (the matching clock)
  uint32_t ProcsRunning = 0;    // runnable threads (running or waiting for a processor)
  uint32_t ProcsBlocked = 0;    // threads blocked on I/O
};

struct TMemoryCounters {
  uint64_t TotalBytes = 0;
  uint64_t AvailableBytes = 0;  // MemAvailable: what can be had without swapping
  uint64_t FreeBytes = 0;
  uint64_t SwapTotalBytes = 0;
  uint64_t SwapFreeBytes = 0;
};

struct TPagingCounters {
  uint64_t PagesSwappedIn = 0;   // pages read from swap
  uint64_t PagesSwappedOut = 0;  // pages written to swap
  uint64_t MajorFaults = 0;      // faults that had to read from disk
  uint64_t PagedInKBytes = 0;    // all page-ins from block devices, KiB
  uint64_t PagedOutKBytes = 0;   // all page-outs to block devices, KiB
};

// One block device or partition of /proc/diskstats.
struct TDiskCounters {
  std::string Name;             // "sda", "sda1", "nvme0n1p2", "dm-0"
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint64_t ReadsCompleted = 0;
  uint64_t WritesCompleted = 0;
  uint64_t InFlight = 0;        // I/Os in progress now (the current queue length)
  uint64_t IoTimeMs = 0;        // time spent doing I/Os
  uint64_t WeightedIoTimeMs = 0;  // I/O time weighted by queue length; its rate is the average queue
};

// A mounted file system that holds data (pseudo file systems left out).
struct TMountSpace {
  std::string MountPoint;       // "/", "/home"; a drive is its mount point, compared by whole name
  std::string Device;           // mount source ("/dev/sda1")
  std::string FsType;
  uint32_t Major = 0;           // device numbers, matching TDiskCounters
  uint32_t Minor = 0;
  uint64_t SizeBytes = 0;
  uint64_t FreeBytes = 0;       // free blocks
  uint64_t AvailableBytes = 0;  // free blocks usable by unprivileged users
};

struct TSwapArea {
  std::string FileName;         // "/dev/sda2", "/swapfile"
  std::string Type;             // "partition", "file"
  uint64_t SizeKBytes = 0;
  uint64_t UsedKBytes = 0;
  uint32_t Major = 0;           // the device holding it (the partition itself, or the file's file system)
  uint32_t Minor = 0;
};

struct TNetInterfaceCounters {
  std::string Name;             // "eth0"
  std::string Description;      // driver name when known ("e1000e"), else empty
  uint64_t BytesReceived = 0;
  uint64_t BytesSent = 0;
  uint64_t PacketsReceived = 0;
  uint64_t PacketsSent = 0;
  int64_t OutputQueueLength = 0;  // packets waiting in the root queueing discipline; 0 when unknown
  int64_t SpeedMbps = -1;       // link speed; -1 when unknown (virtual or down interfaces)
};

// Each read is independent; a failure gives false and a message in `error`, the others still work.
class IPerfSource {
public:
  virtual ~IPerfSource() = default;
  virtual int CpuCount() const = 0;  // processors this process may run on; 0 when unknown
  virtual bool ReadCpu(TCpuCounters& out, std::string& error) const = 0;
  virtual bool ReadMemory(TMemoryCounters& out, std::string& error) const = 0;
  virtual bool ReadPaging(TPagingCounters& out, std::string& error) const = 0;
  virtual bool ReadDisks(std::vector<TDiskCounters>& out, std::string& error) const = 0;
  virtual bool ReadMounts(std::vector<TMountSpace>& out, std::string& error) const = 0;
  virtual bool ReadSwapAreas(std::vector<TSwapArea>& out, std::string& error) const = 0;
  // Network interfaces other than loopback.
  virtual bool ReadNetInterfaces(std::vector<TNetInterfaceCounters>& out, std::string& error) const = 0;
};

// Reads /proc/stat, /proc/meminfo, /proc/vmstat, /proc/diskstats, /proc/self/mountinfo with
// statvfs, /proc/swaps, /proc/net/dev, /sys/class/net/<name>/speed, and the interfaces' output
// queues from the kernel's traffic-control statistics (rtnetlink).
class TProcPerfSource final : public IPerfSource {
public:
  explicit TProcPerfSource(std::string procRoot = "/proc", std::string sysRoot = "/sys")
      : FProcRoot(std::move(procRoot)), FSysRoot(std::move(sysRoot)) {}
  int CpuCount() const override;
  bool ReadCpu(TCpuCounters& out, std::string& error) const override;
  bool ReadMemory(TMemoryCounters& out, std::string& error) const override;
  bool ReadPaging(TPagingCounters& out, std::string& error) const override;
  bool ReadDisks(std::vector<TDiskCounters>& out, std::string& error) const override;
  bool ReadMounts(std::vector<TMountSpace>& out, std::string& error) const override;
  bool ReadSwapAreas(std::vector<TSwapArea>& out, std::string& error) const override;
  bool ReadNetInterfaces(std::vector<TNetInterfaceCounters>& out, std::string& error) const override;

private:
  std::string FProcRoot;
  std::string FSysRoot;
};

IPerfSource& SystemPerfSource();

}  // namespace lmr::platform
