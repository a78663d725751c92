// The whole service against PostgreSQL: start-up from the tables, uploads over HTTP, hand-over of
// the staging file and its rows in the real event table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <pqxx/pqxx>

#include "Debug.h"
#include "EndpointConfigFile.h"
#include "FakeProcessMetrics.h"
#include "HttpClient.h"
#include "LmrEndpointJSONConfig.h"
#include "LmrEvent.h"
#include "LmrEventStaging.h"
#include "MemorySinks.h"
#include "ServerDBTest.h"
#include "TestCertificate.h"
#include "WebServiceFakes.h"

namespace lmr {
namespace {

using testsupport::FileNames;
using testsupport::ReadFile;

class WebServiceDBTest : public testdb::TDBTest {
protected:
  void SetUp() override {
    TDBTest::SetUp();
    if (IsSkipped()) return;
    FDBs.Name("lmr_wscfg_", "lmr_wslog_");
    FDBs.Create();
    WriteServerConfig("");
    FAppData.emplace("LMR_COMMON_APPDATA", FFolder / "appdata");
  }
  void TearDown() override {
    if (FDBs.Config.empty()) return;
    FService.reset();
    FAppData.reset();
    FDBs.Drop();
    TDBTest::TearDown();
  }

  static pqxx::result Sql(const std::string& db, const std::string& sql) { return testdb::ExecIn(db, sql); }
  void WriteServerConfig(const std::string& extra) {
    testsupport::WriteFile(FFolder / "ServerConfig.json", FDBs.ServerConfig(extra));
  }
  bool StartService() {
    FService = std::make_unique<TLmrWebServiceSvc>(FFakes.Platform(), FFolder.Path());
    FService->SetBindingOverride("127.0.0.1", 0);
    bool started = false;
    FService->Start(started);
    if (!started) return false;
    FService->TmrStartUpTimer();
    return FService->HttpServerActive();
  }
  platform::THttpClientResponse Post(const platform::THttpFields& query, const std::string& body) {
    platform::THttpClientRequest r;
    r.Method = "POST";
    r.Url = "http://127.0.0.1:" + std::to_string(FService->HttpPort()) + "/";
    r.Query = query;
    r.Body = body;
    return platform::HttpRequest(r);
  }

  testdb::TServerDatabases FDBs;
  std::optional<testdb::TScopedEnv> FAppData;
  testsupport::TWebServiceFakes FFakes;
  testsupport::TTempFolder FFolder;
  std::unique_ptr<TLmrWebServiceSvc> FService;
};

TEST_F(WebServiceDBTest, UploadedEventsReachTheEventTableThroughTheStagingFile) {
  const std::string staging = FFolder / "staging";
  Sql(FDBs.Config, "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '" + staging +
                       "' WHERE configsvr_prop_name = 'WebServiceStagingFileFolder'");
  Sql(FDBs.Config, "UPDATE config_server SET configsvr_prop_value = '61' "
                   "WHERE configsvr_prop_name = 'WebServiceStagingFileInterval'");
  Sql(FDBs.Config, "INSERT INTO config_bulk_export_props (confbexprop_name, confbexprop_enabled, confbexprop_folder, "
                   "confbexprop_folder_max_files, confbexprop_update_interval, confbexprop_file_name_template, "
                   "confbexprop_data_type, confbexprop_data_format) VALUES "
                   "('Events', true, '" + (FFolder / "export") + "', 10, 60, 'LmrExport', 'DexEvent', 'SQL'), "
                   "('Off', false, '" + (FFolder / "off") + "', 10, 60, 'Off', 'DexEvent', 'SQL')");
  ASSERT_TRUE(StartService());
  EXPECT_TRUE(FService->MaintenanceTimerEnabled());

  // interval 61 is out of range: 5 is used and said so
  bool intervalLogged = false;
  for (const auto& e : FLog.Entries())
    intervalLogged |= e.Message.find("StartUp Info: Staging File Interval: 5") != std::string::npos;
  EXPECT_TRUE(intervalLogged);
  EXPECT_EQ(FService->Staging().StagingInterval(), 5);

  // the endpoint configuration is published in the data folder
  const std::string published = ReadFile(FFolder / "appdata/Lumarel/LmrData/EndpointConfigServerSide.json");
  EXPECT_NE(published.find(R"("LmrWebServiceURL":"http:\/\/127.0.0.1:86")"), std::string::npos);
  std::string renderError;
  pqxx::connection conn("dbname=" + FDBs.Config);
  EXPECT_EQ(published, RenderEndpointConfigJSON(conn, renderError));

  TLmrEvent e;
  e.FEventType = "ActiveTime";
  e.FEpochTimestamp = 1700000000000LL;
  e.FEventTime = EncodeDateTime(2023, 11, 14, 22, 13, 20);
  e.FLocalEventTime = e.FEventTime;
  e.FComputerName = "pc1";
  e.FUsername = "anna";
  e.FExeName = "excel.exe";
  e.FWindowTitle = "it's \"Q3\"\r\nplan";
  e.FActiveTime = 10;
  e.FAppResponseTime = 2.5f;
  TLmrEventPrivacy all;
  all.IncludeBrowserURL = all.IncludeBrowserWindowTitle = all.IncludeNonBrowserWindowTitle = true;
  e.SetPrivacy(all);
  const std::string body = e.ToJSON();
  for (int i = 0; i < 3; ++i) {
    auto r = Post({{"LmrDataFile", "DataOutput-" + std::to_string(i) + ".json"}}, body);
    ASSERT_EQ(r.Status, 200) << r.Error;
    EXPECT_EQ(r.Reason, "OK");
  }
  ASSERT_EQ(FileNames(staging).size(), 1u);
  EXPECT_EQ(FileNames(FFolder / "export").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(FFolder / "off"));

  for (int i = 0; i < 6; ++i) {
    FFakes.Clock.Advance(1000);
    FService->MaintenanceRoutines();
  }
  const auto names = FileNames(staging);
  ASSERT_EQ(names.size(), 1u);
  const std::string ready = *names.begin();
  ASSERT_EQ(ready.substr(ready.size() - 6), "_ready");
  const std::string text = ReadFile(staging + "/" + ready);
  EXPECT_EQ(text.rfind(TLmrEventStaging::BuildEventsStagingInsertSQL() + " (", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 3), ")\r\n");

  Sql(FDBs.Log, text);  // the file is one multi-row INSERT over the real table
  pqxx::result rows = Sql(FDBs.Log,
                          "SELECT lfue_event_type, lfue_epoch_timestamp, lfue_computer_name, lfue_exe_name, "
                          "lfue_window_title, lfue_active_time, lfue_DXR FROM log_dex_events");
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    EXPECT_EQ(row[0].as<std::string>(), "ActiveTime");
    EXPECT_EQ(row[1].as<int64_t>(), 1700000000000LL);
    EXPECT_EQ(row[2].as<std::string>(), "pc1");
    EXPECT_EQ(row[3].as<std::string>(), "excel.exe");
    EXPECT_EQ(row[4].as<std::string>(), "it's \"Q3\"\r\nplan");
    EXPECT_DOUBLE_EQ(row[5].as<double>(), 10.0);
    EXPECT_DOUBLE_EQ(row[6].as<double>(), 25.0);
  }

  // a configuration change goes to the configuration history, not to the staging folder
  TLmrEvent c;
  c.FEventType = "ConfigChange";
  c.FEventTime = EncodeDateTime(2023, 11, 14, 22, 13, 20);
  c.FComputerName = "pc1";
  c.FHardwareConfigHash = "HW1";
  c.FHardwareConfigDiffs = "Computer_Memory";
  auto r = Post({{"LmrDataFile", "DataOutput-cfg.json"}}, c.ToJSON());
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Reason, "OK");
  EXPECT_EQ(Sql(FDBs.Log, "SELECT count(*) FROM log_computer_config_changes WHERE conflog_computer_name = 'pc1'")[0][0]
                .as<int>(),
            1);
  EXPECT_EQ(FileNames(staging).size(), 1u);

  FService->ServiceStop();
  EXPECT_FALSE(FService->HttpServerActive());
}

TEST_F(WebServiceDBTest, AddressWithoutSchemeEndsStartUpWithoutAServer) {
  Sql(FDBs.Config, "UPDATE config_endpoint SET configep_prop_value = 'lmrserver:86' "
                   "WHERE configep_prop_name = 'LmrWebServiceURL'");
  bool fatal = false;
  FService = std::make_unique<TLmrWebServiceSvc>(FFakes.Platform(), FFolder.Path());
  FService->SetFatalErrorCallback([&] { fatal = true; });
  bool started = false;
  FService->Start(started);
  ASSERT_TRUE(started);
  FService->TmrStartUpTimer();
  EXPECT_FALSE(FService->HttpServerActive());
  EXPECT_FALSE(FService->MaintenanceTimerEnabled());
  EXPECT_TRUE(fatal);
  bool logged = false;
  for (const auto& e : FLog.Entries())
    logged |= e.EventType == etError && e.Message.find("Startup Error: Invalid URL|") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(WebServiceDBTest, MissingDatabaseKeepsWaitingWithoutAServer) {
  testdb::TServerDatabases missing = FDBs;
  missing.Config += "_missing";
  testsupport::WriteFile(FFolder / "ServerConfig.json", missing.ServerConfig());
  FService = std::make_unique<TLmrWebServiceSvc>(FFakes.Platform(), FFolder.Path());
  FService->SetBindingOverride("127.0.0.1", 0);
  bool started = false;
  FService->Start(started);
  ASSERT_TRUE(started);
  FService->TmrStartUpTimer();
  EXPECT_EQ(FService->StartUpTimerInterval(), 10000);
  EXPECT_FALSE(FService->HttpServerActive());
  EXPECT_TRUE(Logged(etInformation, "Startup: Waiting for Lmr Database to be installed..."));
  // nothing was created on the server
  EXPECT_EQ(Sql(FDBs.Log, "SELECT count(*) FROM pg_database WHERE datname = '" + FDBs.Config + "_missing'")[0][0].as<int>(),
            0);
}

TEST_F(WebServiceDBTest, HttpsWithTheConfiguredCertificate) {
  const auto cert = platform::testing::MakeSelfSignedCertificate(FFolder.Path(), "server", "127.0.0.1",
                                                                 {"IP:127.0.0.1", "DNS:localhost"});
  WriteServerConfig(R"(,"SSLCertFilePath":")" + cert.CertFile + R"(","SSLKeyFilePath":")" + cert.KeyFile + "\"");
  Sql(FDBs.Config, "UPDATE config_endpoint SET configep_prop_value = 'https://127.0.0.1' "
                   "WHERE configep_prop_name = 'LmrWebServiceURL'");
  ASSERT_TRUE(StartService());
  platform::THttpClientRequest r;
  r.Method = "POST";
  r.Url = "https://127.0.0.1:" + std::to_string(FService->HttpPort()) + "/";
  r.CaFile = cert.CertFile;
  r.Query = {{"LmrDataFile", "x.txt"}};
  r.Body = "{}";
  auto reply = platform::HttpRequest(r);
  ASSERT_TRUE(reply.Transported) << reply.Error;
  EXPECT_EQ(reply.Reason, "Data file does not have .json file type.");
}

TEST_F(WebServiceDBTest, HttpsWithoutKeyFileLogsAndServesNothing) {
  const auto cert = platform::testing::MakeSelfSignedCertificate(FFolder.Path(), "server", "127.0.0.1",
                                                                 {"IP:127.0.0.1"});
  WriteServerConfig(R"(,"SSLCertFilePath":")" + cert.CertFile + R"(","SSLKeyFilePath":"missing-key.pem")");
  Sql(FDBs.Config, "UPDATE config_endpoint SET configep_prop_value = 'https://127.0.0.1' "
                   "WHERE configep_prop_name = 'LmrWebServiceURL'");
  Sql(FDBs.Config, "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = 'true' "
                   "WHERE configsvr_prop_name = 'WebServiceDebugEnabled'");
  EXPECT_FALSE(StartService());
  EXPECT_FALSE(FService->MaintenanceTimerEnabled());
  EXPECT_TRUE(Logged(etError, "Startup Error: SSL Key File Missing: " + (FFolder / "missing-key.pem")));
  // the warning goes to the trace only: certificate failures are kept out of the event log
  EXPECT_TRUE(FDebug.Contains("Startup Warning: Could not load certificate or key file: "));
  EXPECT_FALSE(Logged(etWarning, "Could not load certificate"));
}

}  // namespace
}  // namespace lmr
