#include "MaintenanceLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "Debug.h"
#include "MemorySinks.h"

using namespace lmr;

namespace {

// Runs until told to finish, or throws at once when asked to.
class TTestWorker : public TLmrWorkerThread {
public:
  TTestWorker(std::string name, bool throwAtStart) : TLmrWorkerThread(std::move(name)), FThrow(throwAtStart) {}

protected:
  void Execute() override {
    if (FThrow) throw std::runtime_error("boom");
    while (!WaitOrFinish(1000)) {
    }
    SetThreadFinished(true);
  }

private:
  bool FThrow;
};

class MaintenanceLoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    TDebugEnvironment env;
    env.DebugSink = &FSink;
    env.EventLogSink = &FEventLog;
    SetDebugEnvironment(env);
  }
  void TearDown() override { ResetDebugOutput(); }

  // Every worker task records the passes on which it created a thread.
  void WireAll(TMaintenanceLoop& loop) {
    for (auto task : kWorkerTasks) {
      loop.SetWorkerFactory(task, [this, &loop, task](const TWorkerContext&) {
        FStarts[task].push_back(loop.PassCount());
        bool fail = task == FThrowingTask && FStarts[task].size() == 1;
        return std::make_unique<TTestWorker>("TTestWorker", fail);
      });
    }
    loop.SetTaskAction(TDBServiceTask::DataRetention, [this, &loop] { FPurges.push_back(loop.PassCount()); });
    loop.SetTaskAction(TDBServiceTask::BugReports, [this, &loop] { FBugChecks.push_back(loop.PassCount()); });
  }

  static constexpr TDBServiceTask kWorkerTasks[] = {
      TDBServiceTask::CheckLmrEventsFolder, TDBServiceTask::UXAlertChecks, TDBServiceTask::DXRollingSummaries,
      TDBServiceTask::UXPeriodicSummaries,  TDBServiceTask::DXReportWriter, TDBServiceTask::DXRecipientChecks};

  lmr::platform::testing::TMemoryDebugSink FSink;
  lmr::platform::testing::TMemoryEventLogSink FEventLog;
  std::map<TDBServiceTask, std::vector<int64_t>> FStarts;
  std::vector<int64_t> FPurges, FBugChecks;
  TDBServiceTask FThrowingTask = TDBServiceTask::Count;
};

TEST_F(MaintenanceLoopTest, FirstDuePassesOfEveryTask) {
  TMaintenanceLoop loop;
  WireAll(loop);
  for (int i = 0; i < 601; ++i) loop.MaintenanceRoutines();

  // Running workers are not started again.
  EXPECT_EQ(FStarts[TDBServiceTask::CheckLmrEventsFolder], std::vector<int64_t>({6}));
  EXPECT_EQ(FStarts[TDBServiceTask::DXRollingSummaries], std::vector<int64_t>({6}));
  for (auto task : {TDBServiceTask::UXAlertChecks, TDBServiceTask::UXPeriodicSummaries,
                    TDBServiceTask::DXReportWriter, TDBServiceTask::DXRecipientChecks})
    EXPECT_EQ(FStarts[task], std::vector<int64_t>({11})) << static_cast<int>(task);
  EXPECT_EQ(FPurges, std::vector<int64_t>({601}));
  ASSERT_GE(FBugChecks.size(), 3u);
  EXPECT_EQ(FBugChecks[0], 6);
  EXPECT_EQ(FBugChecks[1], 12);
  EXPECT_TRUE(FSink.Contains("FilterLmrEventFilesThread Info: Thread started."));
  EXPECT_TRUE(FSink.Contains("CreateLmrRollingSummaryThread Info: Thread started."));
  EXPECT_TRUE(FSink.Contains("FLmrAlertCheckThread Info: Thread started."));

  loop.StopWorkerThreads();
  loop.WaitForWorkerThreads();
}

TEST_F(MaintenanceLoopTest, WorkerThatThrewRunsAgainAtItsNextDuePass) {
  struct TCase {
    TDBServiceTask Task;
    int64_t FirstPass, NextPass;
  };
  for (const TCase& c : {TCase{TDBServiceTask::CheckLmrEventsFolder, 6, 12},
                         TCase{TDBServiceTask::UXAlertChecks, 11, 22}}) {
    FStarts.clear();
    FSink.Clear();
    FThrowingTask = c.Task;
    TMaintenanceLoop loop;
    WireAll(loop);
    while (loop.PassCount() < c.FirstPass) loop.MaintenanceRoutines();
    ASSERT_NE(loop.Worker(c.Task), nullptr);
    loop.Worker(c.Task)->WaitFor();  // the thread threw and ended
    EXPECT_TRUE(loop.Worker(c.Task)->Ended());
    EXPECT_FALSE(loop.Worker(c.Task)->ThreadFinished());
    EXPECT_TRUE(FSink.Contains("TTestWorker.Execute Error: boom"));

    while (loop.PassCount() < c.NextPass) loop.MaintenanceRoutines();
    EXPECT_EQ(FStarts[c.Task], std::vector<int64_t>({c.FirstPass, c.NextPass}));
    EXPECT_FALSE(loop.Worker(c.Task)->Ended());  // running again
  }
}

TEST_F(MaintenanceLoopTest, ExceptionInTaskIsLoggedAndPassGoesOn) {
  TMaintenanceLoop loop;
  WireAll(loop);
  loop.SetTaskAction(TDBServiceTask::BugReports, [] { throw std::runtime_error("disk gone"); });
  loop.SetWorkerFactory(TDBServiceTask::DXRollingSummaries,
                        [](const TWorkerContext&) -> std::unique_ptr<TLmrWorkerThread> {
                          throw std::runtime_error("no memory");
                        });
  for (int i = 0; i < 12; ++i) loop.MaintenanceRoutines();
  EXPECT_TRUE(FSink.Contains("MaintenanceRoutines: CheckForBugReports: Error: disk gone|"));
  EXPECT_TRUE(FSink.Contains("StartDXRollingSummaryThread: Error: no memory|"));
  // Tasks after the failing ones still ran, on both due passes.
  EXPECT_EQ(FStarts[TDBServiceTask::CheckLmrEventsFolder], std::vector<int64_t>({6}));
  EXPECT_EQ(FStarts[TDBServiceTask::UXAlertChecks], std::vector<int64_t>({11}));
}

TEST_F(MaintenanceLoopTest, WorkerThatFinishedNormallyIsReplacedAtNextDuePass) {
  TMaintenanceLoop loop;
  WireAll(loop);
  while (loop.PassCount() < 6) loop.MaintenanceRoutines();
  TLmrWorkerThread* first = loop.Worker(TDBServiceTask::CheckLmrEventsFolder);
  first->SetProcessingComplete();
  first->WaitFor();
  EXPECT_TRUE(first->ThreadFinished());
  while (loop.PassCount() < 12) loop.MaintenanceRoutines();
  EXPECT_EQ(FStarts[TDBServiceTask::CheckLmrEventsFolder], std::vector<int64_t>({6, 12}));
}

}  // namespace
