// The performance sampler over scripted counters, and over this machine's /proc.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <thread>

#include "Debug.h"
#include "FakeClock.h"
#include "FakePerfSource.h"
#include "FakeTimeZone.h"
#include "LoggedText.h"
#include "TracedFolderTest.h"
#include "LmrDateConvLib.h"
#include "MemorySinks.h"
#include "PerfMonWMISnap.h"
#include "PerfSource.h"

namespace lmr::testing {
namespace {

namespace fs = std::filesystem;

class PerfMonWMISnapTest : public TTracedFolderTest {
protected:
  PerfMonWMISnapTest() : TTracedFolderTest("lmr_perf_") {}
  void SetUp() override {
    TTracedFolderTest::SetUp();
    Path = (Folder / "NIEffectiveCapacity.json").string();

    Perf.FCpuCount = 4;
    Perf.FMemory.TotalBytes = 8'000'000'000;
    Perf.FMemory.AvailableBytes = 2'000'000'000;
    Perf.FMounts = {{"/", "/dev/sda1", "ext4", 8, 1, 100'000'000'000, 30'000'000'000, 25'000'000'000},
                    {"/home", "/dev/sda3", "ext4", 8, 3, 10'000, 0, 0}};
    Perf.FDisks = {{"sda", 8, 0, 0, 0, 0, 0, 0}, {"sda1", 8, 1, 0, 0, 0, 0, 0}, {"sda3", 8, 3, 0, 0, 0, 0, 0}};
    Perf.FSwapAreas = {{"/dev/sda2", "partition", 1000, 0, 8, 2}};
  }
  std::string Warning(const std::string& prefix) const {
    for (const auto& e : Log.Entries())
      if (e.EventType == etWarning && LoggedText(e.Message).rfind(prefix, 0) == 0) return LoggedText(e.Message);
    return "";
  }
  TPerfMonSnapshotDataTables Snap(TPerfCounterBaseline* baseline = nullptr, bool* ok = nullptr) {
    TPerfMonSnapshotDataTables t;
    TPerfMonWMISnap s(Path, Perf, baseline);
    const bool r = s.TakePerfMonSnapshot(t, Clock.NowUtcMs());
    if (ok) *ok = r;
    return t;
  }

  platform::testing::TFakePerfSource Perf;
  std::string Path;
};

TEST_F(PerfMonWMISnapTest, ProcessorQueueIsPerProcessorRoundedToEven) {
  for (auto [running, expected] : {std::pair{10u, 2u}, {14u, 4u}, {6u, 2u}, {0u, 0u}}) {
    Perf.FCpu.ProcsRunning = running;
    EXPECT_EQ(Snap().FPerfMonSysSnapshotData->FSysCPUAllQueueLength, expected) << running;
  }
  // no processor count: the row warns, the section does not fail
  Perf.FCpuCount = 0;
  bool ok = false;
  EXPECT_EQ(Snap(nullptr, &ok).FPerfMonSysSnapshotData->FSysCPUAllQueueLength, 0u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Warning("TPerfMonWMISnap1 Warning: ").substr(0, 43), "TPerfMonWMISnap1 Warning: Division by zero|");
}

TEST_F(PerfMonWMISnapTest, CpuUtilisationFromIdleCountersAndEqualClocksFail) {
  TPerfMonSnapshotDataTables s, e;
  s.FPerfMonSysSnapshotData->FSysCPU_N = 1000;
  s.FPerfMonSysSnapshotData->FSysCPU_D = 10000;
  e.FPerfMonSysSnapshotData->FSysCPU_N = 1500;
  e.FPerfMonSysSnapshotData->FSysCPU_D = 12000;
  EXPECT_FLOAT_EQ(TPerfMonWMISnap::CalculateCPUUtilisationFromSnapshots(s, e), 75.0f);
  e.FPerfMonSysSnapshotData->FSysCPU_D = 10000;
  EXPECT_THROW(TPerfMonWMISnap::CalculateCPUUtilisationFromSnapshots(s, e), std::runtime_error);

  // the counters come from the idle and total processor time
  Perf.FCpu.IdleTime100ns = 1000;
  Perf.FCpu.TotalTime100ns = 10000;
  auto t = Snap();
  EXPECT_EQ(t.FPerfMonSysSnapshotData->FSysCPU_N, 1000u);
  EXPECT_EQ(t.FPerfMonSysSnapshotData->FSysCPU_D, 10000u);
  EXPECT_EQ(t.FSnapshotTimestamp, 1'700'000'000'000);
}

TEST_F(PerfMonWMISnapTest, JoinedListsCountNonEmptySnapshotLists) {
  struct TCase {
    std::string End, Start, Joined;
    int Count;
  } cases[] = {{"/|_Total", "/", "/|_Total;/", 2},
               {"", "", "", 0},
               {"", "/home", "/home", 1},
               {" eth0_e1000e ", "", "eth0_e1000e", 1},
               {";a;", ";;b", "a;b", 2}};
  for (const auto& c : cases) {
    int32_t count = -1;
    EXPECT_EQ(TPerfMonWMISnap::JoinDelimitedLists(c.End, c.Start, ";", count), c.Joined) << c.End << "+" << c.Start;
    EXPECT_EQ(count, c.Count) << c.End << "+" << c.Start;
  }
}

TEST_F(PerfMonWMISnapTest, CombinationTakesTheWorseOfStartAndEnd) {
  TPerfMonSnapshotDataTables s, e;
  auto& S = *s.FPerfMonSysSnapshotData;
  auto& E = *e.FPerfMonSysSnapshotData;
  S.FSysCPU_D = 0;
  E.FSysCPU_D = 100;
  E.FSysCPU_N = 50;
  S.FSysCPUAllQueueLength = 3;
  E.FSysCPUAllQueueLength = 1;
  S.FSysOSDiskFreeSpacePercent = 20;
  E.FSysOSDiskFreeSpacePercent = 30;
  S.FSysRAMFreePhysicalPercent = 40;
  E.FSysRAMFreePhysicalPercent = 25;
  S.FSysLogicalDisksWithQueues = "/";
  E.FSysLogicalDisksWithQueues = "/|_Total";
  S.FSysNIsInputMaxRatePercent = 95;
  E.FSysNIsInputWithHighRate = "eth0_e1000e";
  TPerfMonSysSnapshotData c;
  TPerfMonWMISnap sampler("", Perf);
  sampler.CalculatePerfmonResults(c, e, s);
  EXPECT_FLOAT_EQ(c.FSysCPUAllUtilPerCent, 50.0f);
  EXPECT_EQ(c.FSysCPUAllQueueLength, 3u);
  EXPECT_FLOAT_EQ(c.FSysOSDiskFreeSpacePercent, 20.0f);
  EXPECT_FLOAT_EQ(c.FSysRAMFreePhysicalPercent, 40.0f);
  EXPECT_EQ(c.FSysLogicalDisksWithQueues, "/|_Total;/");
  EXPECT_EQ(c.FSysLogicalDisksWithQueuesCount, 2);
  EXPECT_FLOAT_EQ(c.FSysNIsInputMaxRatePercent, 95.0f);
  EXPECT_EQ(c.FSysNIsInputWithHighRate, "eth0_e1000e");
  EXPECT_EQ(c.FSysNIsInputWithHighRateCount, 1);
  EXPECT_EQ(c.FSysNIsOutputWithQueuesCount, 0);
}

TEST_F(PerfMonWMISnapTest, DisksMemorySpaceAndRatesFromTheCounters) {
  TPerfCounterBaseline baseline;
  Perf.FDisks[1].InFlight = 3;  // sda1 holds "/"
  auto first = Snap(&baseline);
  const auto& d1 = *first.FPerfMonSysSnapshotData;
  EXPECT_EQ(first.FSystemInfoSnapshot->FSysInfoCPUCount, 4);
  EXPECT_EQ(first.FSystemInfoSnapshot->FSysInfoRAMSizeKBytes, 8'000'000);
  EXPECT_EQ(d1.FSysRAMFreePhysicalKBytes, 2'000'000u);
  EXPECT_FLOAT_EQ(d1.FSysRAMFreePhysicalPercent, 25.0f);
  EXPECT_FLOAT_EQ(d1.FSysOSDiskFreeSpacePercent, 25.0f);
  EXPECT_EQ(d1.FSysOSDiskFreeSpaceKBytes, 25'000'000u);
  // a busy disk and _Total are listed; without a previous reading the queue is the I/Os in flight
  EXPECT_EQ(d1.FSysLogicalDisksWithQueues, "/|_Total");
  EXPECT_EQ(d1.FSysLogicalDisksMaxQueueLength, 3);
  EXPECT_EQ(d1.FSysRAMPageRate, 0u);

  // 6 s later: the average queue from the weighted I/O time, and paging per second
  Clock.Advance(6000);
  Perf.FDisks[1].InFlight = 0;
  Perf.FDisks[2].WeightedIoTimeMs = 12000;  // "/home": on average 2 I/Os
  Perf.FDisks[0].WeightedIoTimeMs = 60000;  // the whole disk holds no file system itself
  Perf.FSwapAreas[0].UsedKBytes = 10;
  Perf.FPaging.PagesSwappedIn = 600;
  Perf.FPaging.PagesSwappedOut = 60;
  Perf.FDisks.push_back({"sda2", 8, 2, 0, 0, 0, 0, 30000});  // the swap partition: 5
  auto second = Snap(&baseline);
  const auto& d2 = *second.FPerfMonSysSnapshotData;
  EXPECT_EQ(d2.FSysLogicalDisksWithQueues, "/home|_Total");
  EXPECT_EQ(d2.FSysLogicalDisksMaxQueueLength, 2);
  EXPECT_EQ(d2.FSysPagefileDiskQueueLength, 0u);  // sda2 had no reading before: in flight 0
  EXPECT_EQ(d2.FSysRAMPageInputRate, 100u);
  EXPECT_EQ(d2.FSysRAMPageOutputRate, 10u);
  EXPECT_EQ(d2.FSysRAMPageRate, 110u);

  Clock.Advance(6000);
  Perf.FDisks[3].WeightedIoTimeMs = 60000;
  EXPECT_EQ(Snap(&baseline).FPerfMonSysSnapshotData->FSysPagefileDiskQueueLength, 5u);
}

TEST_F(PerfMonWMISnapTest, NetworkSummaryListsBusyInterfacesAndQueues) {
  Perf.FNetInterfaces = {{"eth0", "e1000e", 1'000'000, 0, 0, 0, 1, 1000},
                         {"eth1", "igb", 1'000'000, 0, 0, 0, 2, 1000},
                         {"wlan0", "iwlwifi", 1'000'000, 0, 0, 0, 0, -1}};
  auto first = Snap();
  EXPECT_EQ(first.FPerfMonSysSnapshotData->FSysNIsOutputMaxQueueLength, 2);
  EXPECT_EQ(first.FPerfMonSysSnapshotData->FSysNIsOutputWithQueues, "eth1_igb");
  EXPECT_EQ(first.FPerfMonSysSnapshotData->FSysNIsOutputWithQueuesCount, 1);
  EXPECT_FLOAT_EQ(first.FPerfMonSysSnapshotData->FSysNIsInputMaxRatePercent, 0.0f);  // never busy on a first reading

  Clock.Advance(1000);  // rate 2000 for all: each at 100 percent of its maximum
  for (auto& ni : Perf.FNetInterfaces) ni.BytesReceived = 3'000'000;
  Snap();
  Clock.Advance(1000);  // eth0 1580/2000 = 79, eth1 1700 = 85, wlan0 1800 = 90
  Perf.FNetInterfaces[0].BytesReceived = 3'000'000 + 1580'000;
  Perf.FNetInterfaces[1].BytesReceived = 3'000'000 + 1700'000;
  Perf.FNetInterfaces[2].BytesReceived = 3'000'000 + 1800'000;
  auto third = Snap();
  EXPECT_NEAR(third.FPerfMonSysSnapshotData->FSysNIsInputMaxRatePercent, 90.0f, 0.01f);
  EXPECT_EQ(third.FPerfMonSysSnapshotData->FSysNIsInputWithHighRate, "eth1_igb,wlan0_iwlwifi");
  EXPECT_EQ(third.FPerfMonSysSnapshotData->FSysNIsInputWithHighRateCount, 2);
  // the learned capacities were saved
  EXPECT_TRUE(fs::exists(Path));
}

TEST_F(PerfMonWMISnapTest, FailingSectionWarnsAndTheOthersFill) {
  struct TCase {
    std::string platform::testing::TFakePerfSource::*Error;
    std::string Warning;
  } cases[] = {{&platform::testing::TFakePerfSource::FDisksError, " TPerfMonWMISnap8 Warning: cannot read diskstats|"},
               {&platform::testing::TFakePerfSource::FNetInterfacesError, "TPerfMonWMISnap6 Warning: cannot read dev|"},
               {&platform::testing::TFakePerfSource::FPagingError, " TPerfMonWMISnap12 Warning: cannot read vmstat|"}};
  for (const auto& c : cases) {
    Log.Clear();
    Perf.FDisksError = Perf.FNetInterfacesError = Perf.FPagingError = "";
    const std::string message = c.Warning.substr(c.Warning.find(": ") + 2, c.Warning.size() - c.Warning.find(": ") - 3);
    Perf.*c.Error = message;
    Perf.FDisks[1].InFlight = 1;
    Perf.FCpu.ProcsRunning = 8;
    bool ok = true;
    auto t = Snap(nullptr, &ok);
    EXPECT_FALSE(ok) << message;
    const std::string prefix = c.Warning.substr(0, c.Warning.find(": ") + 2);
    EXPECT_EQ(Warning(prefix).substr(0, c.Warning.size()), c.Warning);
    const auto& d = *t.FPerfMonSysSnapshotData;
    EXPECT_EQ(d.FSysCPUAllQueueLength, 2u);
    EXPECT_FLOAT_EQ(d.FSysOSDiskFreeSpacePercent, 25.0f);
    if (c.Error == &platform::testing::TFakePerfSource::FDisksError) {
      EXPECT_EQ(d.FSysLogicalDisksMaxQueueLength, 0);
      EXPECT_FLOAT_EQ(d.FSysRAMFreePhysicalPercent, 25.0f);
    } else if (c.Error == &platform::testing::TFakePerfSource::FPagingError) {
      EXPECT_FLOAT_EQ(d.FSysRAMFreePhysicalPercent, 0.0f);
      EXPECT_EQ(d.FSysLogicalDisksMaxQueueLength, 1);
    }
  }
}

// This machine, through /proc and /sys.
TEST(PerfMonWMISnapLinuxTest, SnapshotsOfThisMachineArePlausible) {
  const auto& source = platform::SystemPerfSource();
  TPerfCounterBaseline baseline;
  TPerfMonSnapshotDataTables first, second;
  {
    TPerfMonWMISnap s("", source, &baseline);
    s.TakePerfMonSnapshot(first, GetNowAsUTCEpochTimeMilli());
  }
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(first.FSystemInfoSnapshot->FSysInfoCPUCount, CPU_COUNT(&set));  // what nproc says
  const auto& d1 = *first.FPerfMonSysSnapshotData;
  EXPECT_GT(first.FSystemInfoSnapshot->FSysInfoRAMSizeKBytes, 0);
  EXPECT_GT(d1.FSysRAMFreePhysicalKBytes, 0u);
  EXPECT_LE(static_cast<int64_t>(d1.FSysRAMFreePhysicalKBytes), first.FSystemInfoSnapshot->FSysInfoRAMSizeKBytes);
  EXPECT_GT(d1.FSysRAMFreePhysicalPercent, 0.0f);
  EXPECT_LE(d1.FSysRAMFreePhysicalPercent, 100.0f);
  EXPECT_GT(d1.FSysCPU_D, 0u);
  EXPECT_LE(d1.FSysCPU_N, d1.FSysCPU_D);
  std::vector<platform::TDiskCounters> disks;
  std::vector<platform::TMountSpace> mounts;
  std::vector<platform::TNetInterfaceCounters> nis;
  std::string error;
  EXPECT_TRUE(source.ReadDisks(disks, error)) << error;
  EXPECT_TRUE(source.ReadMounts(mounts, error)) << error;
  EXPECT_TRUE(source.ReadNetInterfaces(nis, error)) << error;
  EXPECT_GE(disks.size() + mounts.size(), 1u);
  EXPECT_GE(nis.size(), 1u);
  EXPECT_NE(baseline.FDisksTimestamp, 0);
  EXPECT_NE(baseline.FPagingTimestamp, 0);

  // the processor clock ticks every few milliseconds: read again until it moved
  for (int i = 0; i < 400; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TPerfMonWMISnap s("", source, &baseline);
    s.TakePerfMonSnapshot(second, GetNowAsUTCEpochTimeMilli());
    if (second.FPerfMonSysSnapshotData->FSysCPU_D != d1.FSysCPU_D) break;
  }
  TPerfMonSysSnapshotData c;
  TPerfMonWMISnap::CombineSystemSnapshotTables(first, second, c);
  EXPECT_GE(c.FSysCPUAllUtilPerCent, 0.0f);
  EXPECT_LE(c.FSysCPUAllUtilPerCent, 100.0f);
  EXPECT_GT(second.FPerfMonSysSnapshotData->FSysCPU_D, d1.FSysCPU_D);
}

}  // namespace
}  // namespace lmr::testing
