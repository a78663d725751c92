#include <arpa/inet.h>

#include "HubFixture.h"

namespace lmr::testing {
namespace {

class LmrhubSvcTest : public THubFixture {};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HubTimersTest, IntervalsHaveTheirFloors) {
  EXPECT_EQ(UploadTimerIntervalMs(3), 10000);
  EXPECT_EQ(UploadTimerIntervalMs(20), 20000);
  EXPECT_EQ(MaintenanceTimerIntervalMs(0), 1000);
  EXPECT_EQ(MaintenanceTimerIntervalMs(5), 5000);
}

TEST_F(LmrhubSvcTest, StartArmsTheDelayedStartUpWhichBuildsTheHub) {
  WriteConfig(ConfigWithPort(FreeLoopbackPort(), ",\"LmrHubUploadInterval\":3"));
  std::ofstream(Root / "bin" / "LmrSessionIDDisplay.rtf") << "{\\rtf1 id}";
  MakeHub();
  bool started = false;
  Hub->Start(started);
  EXPECT_TRUE(started);
  EXPECT_EQ(Hub->State().Banner, "Lmrhub 3.1.0.7 (c) Lumarel");  // version known at the first start

  Clock.Advance(99);
  Hub->RunDueTimers();
  EXPECT_FALSE(Hub->ListenerActive());
  Clock.Advance(1);
  Hub->RunDueTimers();
  EXPECT_TRUE(Hub->ListenerActive());
  EXPECT_FALSE(Hub->StartTimer().Enabled);

  const fs::path hub = Root / "data" / "Lumarel" / "Lmr";
  EXPECT_TRUE(fs::is_directory(hub / "LmrHub" / "retry"));
  EXPECT_TRUE(fs::is_directory(hub / "Lmr-data"));
  EXPECT_EQ(ReadFile(hub / "LmrSessionIDDisplay" / "LmrSessionIDDisplay.rtf"), "{\\rtf1 id}");
  EXPECT_EQ(Hub->State().HardwareSavedValuesFilePath, (hub / "LmrHub" / "HardwareSavedValues.json").string());
  EXPECT_EQ(ReadFile(Root / "bin" / "EndpointConfigOutput.json"), Hub->State().Config->ToJSON());
  EXPECT_FALSE(fs::exists(Root / "bin" / "EndpointConfigOutput.json.tmp"));

  EXPECT_EQ(Hub->UploadTimer().Interval, 10000);
  EXPECT_EQ(Hub->MaintenanceTimer().Interval, 5000);
  EXPECT_EQ(Module.Stages, (std::vector<THubStartStage>{THubStartStage::AgentsAndUploadQueue,
                                                       THubStartStage::Performance, THubStartStage::Inventory,
                                                       THubStartStage::RetryCache}));
  EXPECT_TRUE(EventLogHas(4, "Lmrhub data listener starting on port: "));
  EXPECT_TRUE(Trace.Contains("Lmrhub 3.1.0.7 (c) Lumarel Started. OS Version: Debian GNU/Linux 12 (bookworm)"));
  EXPECT_TRUE(Trace.Contains("Starting"));

  // Timers fire on the main loop.
  Clock.Advance(5000);
  Hub->RunDueTimers();
  EXPECT_EQ(Module.MaintenanceTicks, 1);
  EXPECT_EQ(Module.UploadTicks, 0);
  Clock.Advance(5000);
  Hub->RunDueTimers();
  EXPECT_EQ(Module.MaintenanceTicks, 2);
  EXPECT_EQ(Module.UploadTicks, 1);
}

TEST_F(LmrhubSvcTest, IllegalPortRunsWithoutListener) {
  for (int port : {0, -5}) {
    EventLog.Clear();
    WriteConfig(ConfigWithPort(port));
    MakeHub();
    ASSERT_TRUE(Hub->StartUp());
    EXPECT_FALSE(Hub->ListenerActive());
    EXPECT_TRUE(EventLogHas(4, "Lmrhub illegal listener port no: " + std::to_string(port)));
    EXPECT_TRUE(Hub->MaintenanceTimer().Enabled);
    EXPECT_TRUE(Hub->UploadTimer().Enabled);
  }
}

TEST_F(LmrhubSvcTest, PortInUseIsReportedAndServiceKeepsRunning) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  listen(fd, 1);
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  WriteConfig(ConfigWithPort(port));
  MakeHub();
  ASSERT_TRUE(Hub->StartUp());
  close(fd);
  EXPECT_FALSE(Hub->ListenerActive());
  EXPECT_TRUE(EventLogHas(1, "Lmrhub data listener failed to start on port: " + std::to_string(port) +
                                 "|Port already open by PID: "));
  EXPECT_TRUE(EventLogHas(1, "|To resolve port conflicts the data port used by Lmrhub can be changed by setting the "
                             "|Endpoint Config LmrhubDataPort property to a different value. "));
  EXPECT_TRUE(Hub->MaintenanceTimer().Enabled);
}

TEST_F(LmrhubSvcTest, UnreadablePerformanceCountersSwitchPerformanceDataOff) {
  WriteConfig(ConfigWithPort(0, ",\"IncludePerfMonData\":true"));
  Perf.FCpuError = "no /proc/stat";
  MakeHub();
  ASSERT_TRUE(Hub->StartUp());
  EXPECT_FALSE(Hub->State().Config->FIncludePerfMonData);
  EXPECT_TRUE(EventLogHas(2, "StartUp: WMI Service Unavailable "));
}

TEST_F(LmrhubSvcTest, StartUpFailureEndsTheProcessWithAnError) {
  WriteConfig(ConfigWithPort(0));
  System.FMachineSID.clear();  // the machine identifier cannot be read
  MakeHub();
  EXPECT_FALSE(Hub->StartUp());
  EXPECT_EQ(ExitCodes, std::vector<int>{1});
  EXPECT_TRUE(EventLogHas(1, "Startup Error: The machine identifier cannot be read|"));
}

TEST_F(LmrhubSvcTest, ContinueAfterPauseDoesNotStartAgain) {
  WriteConfig(ConfigWithPort(0));
  MakeHub();
  ASSERT_TRUE(Hub->StartUp());
  Hub->Pause();
  Hub->Continue();
  EXPECT_TRUE(Trace.Contains("pause"));
  EXPECT_TRUE(Trace.Contains("continue"));
  EXPECT_EQ(Module.Stages.size(), 4u);
}

TEST_F(LmrhubSvcTest, StopClosesListenerAndHandsQueuedWorkToTheModules) {
  WriteConfig(ConfigWithPort(FreeLoopbackPort()));
  MakeHub();
  ASSERT_TRUE(Hub->StartUp());
  ASSERT_TRUE(Hub->ListenerActive());
  bool stopped = false;
  Hub->Stop(stopped);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(Hub->State().Stopping);
  EXPECT_FALSE(Hub->ListenerActive());
  EXPECT_FALSE(Hub->MaintenanceTimer().Enabled);
  EXPECT_FALSE(Hub->UploadTimer().Enabled);
  EXPECT_EQ(Module.Stops, 1);
  EXPECT_EQ(Hub->State().AgentManager, nullptr);
  EXPECT_TRUE(Trace.Contains("stop"));
  // Maintenance does nothing once stopping.
  Hub->tmrMaintenanceRoutinesFired();
  EXPECT_EQ(Module.MaintenanceTicks, 0);
}

}  // namespace
}  // namespace lmr::testing
