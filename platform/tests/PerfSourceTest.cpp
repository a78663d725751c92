#include "PerfSource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "FakePerfSource.h"
#include "PlatformFixtureDir.h"
#include "RemoteSessionCounters.h"

namespace lmr::platform {
namespace {

using tests::TFixtureDir;

int NprocCount() {
  FILE* p = popen("nproc", "r");
  if (!p) return -1;
  int n = -1;
  if (fscanf(p, "%d", &n) != 1) n = -1;
  pclose(p);
  return n;
}

TEST(PerfSourceTest, ParsesTheCounterFiles) {
  TFixtureDir proc, sys;
  const long hz = sysconf(_SC_CLK_TCK);
  proc.Write("stat",
             "cpu  100 5 50 800 40 3 2 0 7 0\ncpu0 50 2 25 400 20 1 1 0 0 0\nintr 1 2\nctxt 9\nbtime 1\n"
             "procs_running 6\nprocs_blocked 2\n");
  proc.Write("meminfo", "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    8000000 kB\n"
                        "SwapTotal:       2000000 kB\nSwapFree:        1500000 kB\n");
  proc.Write("vmstat", "nr_free_pages 3\npgpgin 1234\npgpgout 5678\npswpin 11\npswpout 22\npgmajfault 33\n");
  proc.Write("diskstats",
             "   8       0 sda 100 0 2000 50 200 0 4000 70 3 900 1500 0 0 0 0 0 0\n"
             "   8       1 sda1 90 0 1800 40 190 0 3800 60 0 800 1200\n"
             "   7       0 loop0 0 0\n");
  proc.Write("swaps", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n/swap\\040file\tfile\t\t1048572\t\t2048\t\t-2\n");
  proc.Write("net/dev",
             "Inter-|   Receive                                                |  Transmit\n"
             " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
             "    lo: 999 9 0 0 0 0 0 0 999 9 0 0 0 0 0 0\n"
             "  eth0: 123456789012 1000 0 0 0 0 0 0 98765 500 0 0 0 0 0 0\n"
             "  wlan0: 10 1 0 0 0 0 0 0 20 2 0 0 0 0 0 0\n");
  sys.Write("class/net/eth0/speed", "1000\n");
  sys.Symlink("class/net/eth0/device/driver", "../../../../bus/pci/drivers/e1000e");
  sys.Write("class/net/wlan0/speed", "-1\n");

  TProcPerfSource source(proc.Path(), sys.Path());
  std::string error;
  TCpuCounters cpu;
  ASSERT_TRUE(source.ReadCpu(cpu, error)) << error;
  const uint64_t unit = 10000000ULL / static_cast<uint64_t>(hz);
  EXPECT_EQ(cpu.IdleTime100ns, 840 * unit);
  EXPECT_EQ(cpu.TotalTime100ns, 1000 * unit);  // user..steal, guest already counted in user
  EXPECT_EQ(cpu.ProcsRunning, 6u);
  EXPECT_EQ(cpu.ProcsBlocked, 2u);

  TMemoryCounters mem;
  ASSERT_TRUE(source.ReadMemory(mem, error)) << error;
  EXPECT_EQ(mem.TotalBytes, 16000000ULL * 1024);
  EXPECT_EQ(mem.AvailableBytes, 8000000ULL * 1024);
  EXPECT_EQ(mem.FreeBytes, 1000000ULL * 1024);
  EXPECT_EQ(mem.SwapFreeBytes, 1500000ULL * 1024);

  TPagingCounters paging;
  ASSERT_TRUE(source.ReadPaging(paging, error)) << error;
  EXPECT_EQ(paging.PagedInKBytes, 1234u);
  EXPECT_EQ(paging.PagedOutKBytes, 5678u);
  EXPECT_EQ(paging.PagesSwappedIn, 11u);
  EXPECT_EQ(paging.PagesSwappedOut, 22u);
  EXPECT_EQ(paging.MajorFaults, 33u);

  std::vector<TDiskCounters> disks;
  ASSERT_TRUE(source.ReadDisks(disks, error)) << error;
  ASSERT_EQ(disks.size(), 2u);  // a line with too few fields is left out
  EXPECT_EQ(disks[0].Name, "sda");
  EXPECT_EQ(disks[0].InFlight, 3u);
  EXPECT_EQ(disks[0].IoTimeMs, 900u);
  EXPECT_EQ(disks[0].WeightedIoTimeMs, 1500u);
  EXPECT_EQ(disks[0].ReadsCompleted, 100u);
  EXPECT_EQ(disks[0].WritesCompleted, 200u);
  EXPECT_EQ(disks[1].Name, "sda1");
  EXPECT_EQ(disks[1].Minor, 1u);

  std::vector<TSwapArea> swaps;
  ASSERT_TRUE(source.ReadSwapAreas(swaps, error)) << error;
  ASSERT_EQ(swaps.size(), 1u);
  EXPECT_EQ(swaps[0].FileName, "/swap file");
  EXPECT_EQ(swaps[0].Type, "file");
  EXPECT_EQ(swaps[0].SizeKBytes, 1048572u);
  EXPECT_EQ(swaps[0].UsedKBytes, 2048u);

  std::vector<TNetInterfaceCounters> nets;
  ASSERT_TRUE(source.ReadNetInterfaces(nets, error)) << error;
  ASSERT_EQ(nets.size(), 2u);  // loopback left out
  EXPECT_EQ(nets[0].Name, "eth0");
  EXPECT_EQ(nets[0].BytesReceived, 123456789012ULL);
  EXPECT_EQ(nets[0].BytesSent, 98765u);
  EXPECT_EQ(nets[0].PacketsReceived, 1000u);
  EXPECT_EQ(nets[0].SpeedMbps, 1000);
  EXPECT_EQ(nets[0].Description, "e1000e");
  EXPECT_EQ(nets[1].Name, "wlan0");
  EXPECT_EQ(nets[1].SpeedMbps, -1);
  EXPECT_EQ(nets[1].Description, "");
}

TEST(PerfSourceTest, MissingFilesFailEachReadOnItsOwn) {
  TFixtureDir proc;
  proc.Write("meminfo", "MemTotal: 1000 kB\n");
  TProcPerfSource source(proc.Path(), proc.Path());
  std::string error;
  TCpuCounters cpu;
  EXPECT_FALSE(source.ReadCpu(cpu, error));
  EXPECT_EQ(error, "cannot read " + proc.Path() + "/stat");
  std::vector<TDiskCounters> disks;
  EXPECT_FALSE(source.ReadDisks(disks, error));
  EXPECT_EQ(error, "cannot read " + proc.Path() + "/diskstats");
  TMemoryCounters mem;
  EXPECT_TRUE(source.ReadMemory(mem, error));
  EXPECT_EQ(mem.AvailableBytes, 0u);
  proc.Write("vmstat", "nr_free_pages 3\n");
  TPagingCounters paging;
  EXPECT_FALSE(source.ReadPaging(paging, error));
  EXPECT_EQ(error, "no pgpgin in " + proc.Path() + "/vmstat");
}

TEST(PerfSourceTest, ThisMachineGivesPlausibleValues) {
  const IPerfSource& source = SystemPerfSource();
  EXPECT_EQ(source.CpuCount(), NprocCount());
  std::string error;
  TCpuCounters cpu1, cpu2;
  ASSERT_TRUE(source.ReadCpu(cpu1, error)) << error;
  EXPECT_GT(cpu1.TotalTime100ns, 0u);
  EXPECT_LE(cpu1.IdleTime100ns, cpu1.TotalTime100ns);
  TMemoryCounters mem;
  ASSERT_TRUE(source.ReadMemory(mem, error)) << error;
  EXPECT_GT(mem.AvailableBytes, 0u);
  EXPECT_LE(mem.AvailableBytes, mem.TotalBytes);
  TPagingCounters paging;
  EXPECT_TRUE(source.ReadPaging(paging, error)) << error;
  std::vector<TDiskCounters> disks;
  ASSERT_TRUE(source.ReadDisks(disks, error)) << error;
  EXPECT_FALSE(disks.empty());
  std::vector<TMountSpace> mounts;
  ASSERT_TRUE(source.ReadMounts(mounts, error)) << error;
  const auto root = std::find_if(mounts.begin(), mounts.end(), [](const TMountSpace& m) { return m.MountPoint == "/"; });
  ASSERT_NE(root, mounts.end());
  EXPECT_GT(root->SizeBytes, 0u);
  EXPECT_LE(root->FreeBytes, root->SizeBytes);
  EXPECT_LE(root->AvailableBytes, root->FreeBytes);
  for (const auto& m : mounts) EXPECT_NE(m.FsType, "proc");
  std::vector<TSwapArea> swaps;
  EXPECT_TRUE(source.ReadSwapAreas(swaps, error)) << error;
  std::vector<TNetInterfaceCounters> nets;
  ASSERT_TRUE(source.ReadNetInterfaces(nets, error)) << error;
  EXPECT_FALSE(nets.empty());
  for (const auto& n : nets) EXPECT_NE(n.Name, "lo");

  // A second reading: cumulative counters never go back.
  ASSERT_TRUE(source.ReadCpu(cpu2, error)) << error;
  EXPECT_GE(cpu2.TotalTime100ns, cpu1.TotalTime100ns);
  EXPECT_GE(cpu2.IdleTime100ns, cpu1.IdleTime100ns);
}

TEST(PerfSourceTest, FakeFailsTheChosenReadOnly) {
  testing::TFakePerfSource fake;
  fake.FDisksError = "diskstats gone";
  fake.FMemory.TotalBytes = 8000;
  std::string error;
  std::vector<TDiskCounters> disks;
  EXPECT_FALSE(fake.ReadDisks(disks, error));
  EXPECT_EQ(error, "diskstats gone");
  TMemoryCounters mem;
  EXPECT_TRUE(fake.ReadMemory(mem, error));
  EXPECT_EQ(mem.TotalBytes, 8000u);
}

TEST(RemoteSessionCountersTest, LinuxHasNoRows) {
  std::string error;
  std::vector<TRemoteFxRow> fx{TRemoteFxRow{}};
  std::vector<TIcaSessionRow> ica{TIcaSessionRow{}};
  std::vector<TPcoipSessionRow> pcoip{TPcoipSessionRow{}};
  EXPECT_TRUE(SystemRemoteSessionCounters().RemoteFxRows(fx, error));
  EXPECT_TRUE(SystemRemoteSessionCounters().IcaSessionRows(ica, error));
  EXPECT_TRUE(SystemRemoteSessionCounters().PcoipSessionRows(pcoip, error));
  EXPECT_TRUE(fx.empty());
  EXPECT_TRUE(ica.empty());
  EXPECT_TRUE(pcoip.empty());
}

}  // namespace
}  // namespace lmr::platform
