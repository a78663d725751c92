// Start of the service module without databases: settings file, address, staging interval rule
// and the maintenance tick cadence.
#include <gtest/gtest.h>

#include <filesystem>

#include "Debug.h"
#include "DebugService.h"
#include "FakeServiceHost.h"
#include "FakeProcessMetrics.h"
#include "LmrEvent.h"
#include "LmrEventStaging.h"
#include "MemorySinks.h"
#include "WebServiceFakes.h"

namespace lmr {
namespace {

using testsupport::FileNames;

class ServiceStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
  }
  void TearDown() override { ResetDebugOutput(); }
  bool Logged(int type, const std::string& text) const {
    for (const auto& e : FLog.Entries())
      if (e.EventType == type && e.Message.find(text) != std::string::npos) return true;
    return false;
  }
  testsupport::TWebServiceFakes FFakes;
  testsupport::TTempFolder FFolder;
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
};

TEST(WebServiceURL, SchemeHostAndPort) {
  struct TCase {
    std::string Url, Scheme, Host;
    int Port;
  } cases[] = {
      {"http://lmrserver", "http", "lmrserver", 80},
      {"HTTPS://lmrserver/", "https", "lmrserver", 443},
      {"http://lmrserver:0", "http", "lmrserver", 0},
      {"https://lmrserver:8443/upload?x=1", "https", "lmrserver", 8443},
      {"http://[::1]:86", "http", "::1", 86},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url);
    auto a = ParseWebServiceURL(c.Url);
    EXPECT_EQ(a.Scheme, c.Scheme);
    EXPECT_EQ(a.Host, c.Host);
    EXPECT_EQ(a.Port, c.Port);
  }
  for (const char* bad : {"lmrserver:86", "", "://x", "http://x:99999", "http://x:8a"}) {
    SCOPED_TRACE(bad);
    try {
      ParseWebServiceURL(bad);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Invalid URL");
    }
  }
}

TEST(StagingInterval, OutOfRangeValuesGiveFive) {
  const std::pair<int, int> cases[] = {{-1, -1}, {0, 5}, {-7, 5}, {1, 1}, {60, 60}, {61, 5}, {5, 5}};
  for (auto [configured, expected] : cases) EXPECT_EQ(EffectiveStagingInterval(configured), expected) << configured;
}

TEST_F(ServiceStartTest, MissingSettingsFileRefusesToStartAndOpensNoPort) {
  TLmrWebServiceSvc svc(FFakes.Platform(), FFolder.Path());
  bool started = true;
  svc.Start(started);
  EXPECT_FALSE(started);
  EXPECT_EQ(svc.StartUpTimerInterval(), -1);
  EXPECT_FALSE(svc.HttpServerActive());
  EXPECT_TRUE(Logged(etError, "TUniMainModule.LoadServerJSONConfigFile:  Error: "));
}

TEST_F(ServiceStartTest, ReadableSettingsFileArmsTheStartUpTimer) {
  testsupport::WriteFile(FFolder / "ServerConfig.json", R"({"ConfigDBName":"a","LogDBName":"b"})");
  TLmrWebServiceSvc svc(FFakes.Platform(), FFolder.Path());
  bool started = false;
  svc.Start(started);
  EXPECT_TRUE(started);
  EXPECT_EQ(svc.StartUpTimerInterval(), 500);
}

TEST_F(ServiceStartTest, ProgramEndsWithAFailureCodeWhenStartIsRefused) {
  platform::testing::TFakeServiceHost host;
  TDebugServiceApplication application(host);
  TLmrWebServiceSvc svc(FFakes.Platform(), FFolder.Path());
  application.AddModule(svc);
  EXPECT_EQ(application.Run(), 1);
}

TEST_F(ServiceStartTest, StopSignalEndsTheTimerLoop) {
  testsupport::WriteFile(FFolder / "ServerConfig.json", R"({"ConfigDBName":"a","LogDBName":"b"})");
  platform::testing::TFakeServiceHost host;
  TDebugServiceApplication application(host);
  TLmrWebServiceSvc svc(FFakes.Platform(), FFolder.Path());
  application.AddModule(svc);
  host.SimulateStopSignal();
  EXPECT_EQ(application.Run(), 0);
  EXPECT_EQ(svc.StartUpTimerInterval(), -1);  // stopped: timers off
}

TEST_F(ServiceStartTest, MaintenanceHandsOverEverySixthPassAndClosesExportsEverySecond) {
  TLmrWebServiceSvc svc(FFakes.Platform(), FFolder.Path());
  auto& staging = svc.Staging();
  ASSERT_TRUE(staging.StartStaging(FFolder / "staging", 5, 1000));
  TConfigBulkExportProperties p;
  p.confbexprop_enabled = true;
  p.confbexprop_name = "Events";
  p.confbexprop_folder = FFolder / "export";
  p.confbexprop_folder_max_files = 10;
  p.confbexprop_data_type = "DexEvent";
  p.confbexprop_update_interval = 0;
  p.confbexprop_file_name_template = "ev";
  auto profiles = std::make_unique<TConfigBulkExport>();
  profiles->Add(p);
  staging.InitialiseBulkExport(std::move(profiles));

  auto addEvent = [&] {
    TLmrEvent e;
    e.FEventType = "ActiveTime";
    e.FExeName = "excel.exe";
    std::string row = e.EventFieldsOnlyToCSV(false);
    {
      std::lock_guard<std::mutex> lock(staging.StagingFilesCritSect());
      staging.AppendRowToEventsStagingFile(row);
    }
    std::lock_guard<std::mutex> lock(staging.BulkExportCritSect());
    staging.AppendRowToBulkExportFiles("DexEvent", row);
  };
  addEvent();
  // each pass one second later, as the timer does
  auto pass = [&] {
    FFakes.Clock.Advance(1000);
    svc.MaintenanceRoutines();
  };
  pass();  // bulk counter 1: nothing
  EXPECT_EQ(FileNames(FFolder / "export").size(), 1u);
  EXPECT_EQ(FileNames(FFolder / "export").begin()->substr(0, 3), "ev_");
  EXPECT_NE(FileNames(FFolder / "export").begin()->find("_wip"), std::string::npos);
  pass();  // bulk counter 2: closed (older than 0 s)
  EXPECT_EQ(FileNames(FFolder / "export").begin()->find("_wip"), std::string::npos);
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(FileNames(FFolder / "staging").begin()->find("_ready"), std::string::npos);  // 5 passes
  pass();  // sixth pass: 6 s old, older than 5
  EXPECT_NE(FileNames(FFolder / "staging").begin()->find("_ready"), std::string::npos);
}

TEST_F(ServiceStartTest, IntervalMinusOneNeverHandsOver) {
  TLmrWebServiceSvc svc(FFakes.Platform(), FFolder.Path());
  ASSERT_TRUE(svc.Staging().StartStaging(FFolder / "staging", -1, 1000));
  TLmrEvent e;
  e.FEventType = "ActiveTime";
  {
    std::lock_guard<std::mutex> lock(svc.Staging().StagingFilesCritSect());
    svc.Staging().AppendEventToEventsStagingFile(e);
  }
  for (int i = 0; i < 100; ++i) {
    FFakes.Clock.Advance(1000);
    svc.MaintenanceRoutines();
  }
  EXPECT_EQ(FileNames(FFolder / "staging").begin()->find("_ready"), std::string::npos);
}

}  // namespace
}  // namespace lmr
