#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeProcessMetrics.h"
#include "FakeProcessTable.h"
#include "FakeServiceControl.h"
#include "HttpServer.h"
#include "LmrWatchdogThread.h"
#include "MemorySinks.h"

using namespace lmr;
namespace lt = lmr::platform::testing;

namespace {

class WatchdogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({&FClock, &FDebug, &FLog, &FMetrics});
    FServer = std::make_unique<platform::THttpServer>(
        platform::THttpServerOptions{}, [this](const platform::THttpRequest&, platform::THttpResponse& r) {
          ++FRequests;
          r.ContentType = "text/html";
          r.Body = FPage;
        });
    std::string error;
    ASSERT_TRUE(FServer->Start(error)) << error;
    std::string port = ":" + std::to_string(FServer->Port());
    FApps = {{"LmrAdminAppModule", port, "Admin App"}, {"LmrWorkbenchAppModule", port, "Workbench"}};
    FProcesses.Add(4242, "/opt/lumarel/bin/LmrAdminApp");
    FProcesses.Add(4343, "/opt/lumarel/bin/LmrWorkbenchApp");
    FProcesses.Add(5000, "/opt/lumarel/bin/LmrAdminApp");  // not the service's main process
  }
  void TearDown() override {
    FServer.reset();
    ResetDebugOutput();
  }
  void RunPass() {
    TLmrWatchdogThread t(FServices, FProcesses, FClock, "http://127.0.0.1", FApps);
    t.FProbeConnectTimeoutMs = 2000;
    t.FProbeTotalTimeoutMs = 5000;
    t.Start();
    t.Join();
    EXPECT_TRUE(t.Finished());
  }
  int Logged(int type, const std::string& text) const {
    int n = 0;
    for (const auto& e : FLog.Entries())
      if (e.EventType == type && e.Message.find(text) != std::string::npos) ++n;
    return n;
  }

  lt::TFakeClock FClock;
  lt::TMemoryDebugSink FDebug;
  lt::TMemoryEventLogSink FLog;
  lt::TFakeProcessMetrics FMetrics;
  lt::TFakeServiceControl FServices;
  lt::TFakeProcessTable FProcesses;
  std::unique_ptr<platform::THttpServer> FServer;
  std::atomic<int> FRequests{0};
  std::string FPage = "<html><title>Lumarel Workbench</title></html>";
  std::vector<TWatchedWebApp> FApps;
};

TEST_F(WatchdogTest, PageWithoutExpectedTextRestartsOnlyThatService) {
  FServices.FStates = {{"LmrAdminAppModule", 4}, {"LmrWorkbenchAppModule", 4}};
  FServices.FPids = {{"LmrAdminAppModule", 4242}, {"LmrWorkbenchAppModule", 4343}};
  RunPass();
  EXPECT_EQ(FRequests, 2);
  EXPECT_EQ(Logged(etError, "TLmrWatchdogThread: LmrAdminAppModule service check failed with error:"), 1);
  EXPECT_EQ(Logged(etWarning, "TLmrWatchdogThread: Restarting LmrAdminAppModule UniGUI service"), 1);
  EXPECT_EQ(Logged(etInformation, "TLmrWatchdogThread: Stopped process for LmrAdminAppModule UniGUI service"), 1);
  EXPECT_EQ(Logged(etWarning, "TLmrWatchdogThread: Restarted LmrAdminAppModule UniGUI service"), 1);
  EXPECT_EQ(Logged(etError, "LmrWorkbenchAppModule service check failed"), 0);
  // Only the main PID of the failing service; the other process of that file is left alone.
  EXPECT_EQ(FProcesses.FTerminated, std::vector<int>{4242});
  EXPECT_EQ(FServices.FCalls, (std::vector<std::string>{"stop LmrAdminAppModule", "start LmrAdminAppModule"}));
}

TEST_F(WatchdogTest, StoppedServiceIsNotProbedAndNotStarted) {
  FServices.FStates = {{"LmrAdminAppModule", 1}, {"LmrWorkbenchAppModule", 1}};
  FServices.FPids = {{"LmrAdminAppModule", 4242}};
  FPage = "nothing here";
  RunPass();
  EXPECT_EQ(FRequests, 0);
  EXPECT_TRUE(FServices.FCalls.empty());
  EXPECT_TRUE(FProcesses.FTerminated.empty());
}

TEST_F(WatchdogTest, UnreachablePageAndUnkillableProcessAreLogged) {
  FServices.FStates = {{"LmrAdminAppModule", 4}};
  FServices.FPids = {{"LmrAdminAppModule", 4242}};
  FProcesses.FUnkillable.insert(4242);
  FServer.reset();  // nothing listens any more
  FApps.resize(1);
  RunPass();
  EXPECT_EQ(Logged(etError, "TLmrWatchdogThread: LmrAdminAppModule service check failed with error:"), 1);
  EXPECT_EQ(Logged(etWarning, "TLmrWatchdogThread: Could not stop process for LmrAdminAppModule UniGUI service"), 1);
  EXPECT_EQ(Logged(etWarning, "TLmrWatchdogThread: Restarted LmrAdminAppModule UniGUI service"), 1);
}

TEST_F(WatchdogTest, SchedulerSkipsFirstDuePassAndHonoursTheInterval) {
  FServices.FStates = {{"LmrAdminAppModule", 1}, {"LmrWorkbenchAppModule", 1}};
  TLmrWatchdogScheduler s(FServices, FProcesses, FClock);
  s.FApps = FApps;
  s.StartUp();
  s.RunWatchdog(0, "https://S:86");
  EXPECT_TRUE(s.Off());
  EXPECT_EQ(s.TaskLimit(), 300);
  s.RunWatchdog(0, "https://S:86");
  EXPECT_EQ(s.Latest(), nullptr);
  s.RunWatchdog(5, "https://S:86");  // first due pass after start: only reads the setting
  EXPECT_FALSE(s.Off());
  EXPECT_EQ(s.TaskLimit(), 300);
  EXPECT_EQ(s.Latest(), nullptr);
  s.RunWatchdog(5, "https://S:86");
  ASSERT_NE(s.Latest(), nullptr);
  s.Latest()->Join();
  EXPECT_TRUE(s.Latest()->Finished());
  EXPECT_TRUE(FDebug.Contains("LmrWatchdogThread Info: Thread complete."));
  s.RunWatchdog(-3, "https://S:86");  // negative: interval and state unchanged
  EXPECT_FALSE(s.Off());
  s.Stop();
  EXPECT_EQ(s.Latest(), nullptr);
}

}  // namespace
