// The snapshot history: look-up of the start snapshot, purging, failures and the event's fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Debug.h"
#include "FakeClock.h"
#include "FakePerfSource.h"
#include "FakeRemoteSessionCounters.h"
#include "FakeTimeZone.h"
#include "HubForwarder.h"
#include "HubMaintenance.h"
#include "HubPerfMon.h"
#include "LoggedText.h"
#include "TracedFolderTest.h"
#include "LmrDateConvLib.h"
#include "MemorySinks.h"

namespace lmr::testing {
namespace {

namespace fs = std::filesystem;

class HubPerfMonTest : public TTracedFolderTest {
protected:
  HubPerfMonTest() : TTracedFolderTest("lmr_hubperf_") {}
  void SetUp() override {
    TTracedFolderTest::SetUp();
    Hub.Config = std::make_unique<TLmrEndpointJSONConfig>(Folder.string(), TLmrEndpointHostFacts{});
    Hub.NIEffectiveCapacityFilePath = (Folder / "NIEffectiveCapacity.json").string();
    Hub.PerfHistoryMaxEntries = 10;
    Perf.FCpuCount = 2;
    Perf.FMemory.TotalBytes = 1'000'000'000;
    Perf.FMemory.AvailableBytes = 400'000'000;
    Perf.FMounts = {{"/", "/dev/sda1", "ext4", 8, 1, 1000, 500, 500}};
  }
  void Start() {
    PerfMon.StartUp(Hub, THubStartStage::AgentsAndUploadQueue);
    PerfMon.StartUp(Hub, THubStartStage::Performance);
  }
  bool Warned(const std::string& text) const {
    for (const auto& e : Log.Entries())
      if (e.EventType == etWarning && LoggedText(e.Message) == text) return true;
    return false;
  }

  platform::testing::TFakePerfSource Perf;
  platform::testing::TFakeRemoteSessionCounters Remote;
  THubState Hub;
  THubPerfMon PerfMon{Perf, Remote};
};

TEST_F(HubPerfMonTest, NearestStartSnapshotNeedsTwoOlderKeys) {
  PerfMon.SetKeysForLookup({100, 200, 300});
  struct {
    int64_t Target, Expected;
  } cases[] = {{250, 200}, {200, -1}, {150, -1}, {301, 300}, {300, 200}, {50, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(PerfMon.FindTimestampOfNearestInHistoryPerfMonSnapshotToTargetTime(c.Target), c.Expected) << c.Target;
}

TEST_F(HubPerfMonTest, HistoryKeepsTheNewestEntriesAndDistinctKeys) {
  Hub.PerfHistoryMaxEntries = 2;
  Start();
  const int64_t t0 = Clock.NowUtcMs();
  EXPECT_EQ(PerfMon.TakePerfMonSnapshotIntoHistoryAndPurgeHistory(), t0);
  EXPECT_EQ(PerfMon.TakePerfMonSnapshotIntoHistoryAndPurgeHistory(), t0 + 1);  // same millisecond
  Clock.Advance(6000);
  EXPECT_EQ(PerfMon.TakePerfMonSnapshotIntoHistoryAndPurgeHistory(), t0 + 6000);
  EXPECT_EQ(PerfMon.SortedKeys(), (std::vector<int64_t>{t0 + 1, t0 + 6000}));
  EXPECT_EQ(PerfMon.Snapshot(t0), nullptr);
  EXPECT_TRUE(Hub.Config->FIncludePerfMonData);

  Hub.PerfHistoryMaxEntries = 0;
  THubPerfMon none{Perf, Remote};
  none.StartUp(Hub, THubStartStage::Performance);
  EXPECT_NE(none.TakePerfMonSnapshotIntoHistoryAndPurgeHistory(), 0);
  EXPECT_TRUE(none.SortedKeys().empty());
}

TEST_F(HubPerfMonTest, FailedSnapshotIsSkippedAndTheNextOneIsTried) {
  Start();
  Perf.FMemoryError = "cannot read meminfo";
  EXPECT_EQ(PerfMon.TakePerfMonSnapshotIntoHistoryAndPurgeHistory(), 0);
  EXPECT_TRUE(PerfMon.SortedKeys().empty());
  EXPECT_TRUE(Hub.Config->FIncludePerfMonData);
  EXPECT_TRUE(
      Warned("TakePerfMonSnapshotIntoHistoryAndPurgeHistory: Snapshot incomplete, not added to the history."));
  Perf.FMemoryError.clear();
  Clock.Advance(6000);
  EXPECT_EQ(PerfMon.TakePerfMonSnapshotIntoHistoryAndPurgeHistory(), Clock.NowUtcMs());
  EXPECT_EQ(PerfMon.SortedKeys().size(), 1u);
}

TEST_F(HubPerfMonTest, EventGetsTheResourceUseBetweenItsStartAndNow) {
  Start();
  THubForwarder forwarder;
  THubMaintenance maintenance;
  PerfMon.Connect(forwarder, maintenance);
  // two snapshots on the maintenance tick before the event, 40 percent free memory
  Perf.FCpu = {1000, 10000, 0, 0};
  maintenance.TakePerfMonSnapshotIntoHistoryAndPurgeHistory(Hub);
  Clock.Advance(6000);
  maintenance.TakePerfMonSnapshotIntoHistoryAndPurgeHistory(Hub);
  const int64_t eventStart = Clock.NowUtcMs() + 1;
  Clock.Advance(6000);
  // now: 25 percent free, the processors 75 percent busy since the start snapshot
  Perf.FCpu = {1500, 12000, 0, 0};
  Perf.FMemory.AvailableBytes = 250'000'000;
  Perf.FDisks = {{"sda1", 8, 1, 0, 0, 4, 0, 0}};
  TLmrEvent event;
  event.FEpochTimestamp = eventStart;
  ASSERT_TRUE(forwarder.CheckIfPerfMonDataRequired(event));
  EXPECT_FLOAT_EQ(event.FRUCPUUtil, 75.0f);
  EXPECT_FLOAT_EQ(event.FRURAMUtil, 60.0f);
  EXPECT_EQ(event.FRULongestDiskQueue, 4);
  EXPECT_EQ(event.FRULongestDiskQueueName, "/|_Total");
  EXPECT_EQ(PerfMon.SortedKeys().size(), 3u);

  // an event after the newest snapshot: start and end are the same snapshot; logged, fields kept
  TLmrEvent late;
  late.FEpochTimestamp = Clock.NowUtcMs() + 60000;
  late.FRUCPUUtil = 7;
  Clock.Advance(1);
  EXPECT_FALSE(PerfMon.CheckIfPerfMonDataRequired(late));
  EXPECT_FLOAT_EQ(late.FRUCPUUtil, 7);
  bool logged = false;
  for (const auto& e : Log.Entries())
    logged |= e.EventType == etError &&
              LoggedText(e.Message).rfind("CheckIfPerfMonSnapshotRequired Error: Floating point division by zero|", 0) == 0;
  EXPECT_TRUE(logged);

  Hub.Config->FIncludePerfMonData = false;
  EXPECT_FALSE(PerfMon.CheckIfPerfMonDataRequired(event));

  // the listener's round-trip hook is set and gives zeros without sessions
  ASSERT_TRUE(Hub.PopulateEventWithRTTData);
  event.FRDPCurrentTCPRTT = 5;
  Remote.FRemoteFxError = "no counters";
  Hub.PopulateEventWithRTTData(event);
  EXPECT_FLOAT_EQ(event.FRDPCurrentTCPRTT, 0);
}

}  // namespace
}  // namespace lmr::testing
