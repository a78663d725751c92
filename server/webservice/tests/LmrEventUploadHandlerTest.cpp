// The upload endpoint over real HTTP on a loopback port: checks, reason phrases, routing and the
// configuration reply.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeProcessMetrics.h"
#include "HttpClient.h"
#include "HttpServer.h"
#include "LmrEndpointJSONConfig.h"
#include "LmrEvent.h"
#include "LmrEventStaging.h"
#include "LmrEventUploadHandler.h"
#include "LmrUploadLedger.h"
#include "MemorySinks.h"
#include "WebServiceTestSupport.h"

namespace lmr {
namespace {

using platform::THttpClientRequest;
using platform::THttpClientResponse;
using platform::THttpFields;
using testsupport::FileNames;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr int64_t kNow = 1700000000000LL;

std::string EventJson(const std::string& exe, float active, float appResponse, const std::string& title = "Book1",
                      const std::string& windowClass = "XLMAIN", const std::string& url = "") {
  TLmrEvent e;
  e.FEventType = "ActiveTime";
  e.FEpochTimestamp = kNow;
  e.FComputerName = "pc1";
  e.FUsername = "anna";
  e.FExeName = exe;
  e.FWindowTitle = title;
  e.FWindowClass = windowClass;
  e.FURL = url;
  e.FActiveTime = active;
  e.FAppResponseTime = appResponse;
  TLmrEventPrivacy all;
  all.IncludeBrowserURL = all.IncludeBrowserWindowTitle = all.IncludeNonBrowserWindowTitle = true;
  all.IncludeIPAddress = false;
  e.SetPrivacy(all);
  return e.ToJSON();
}

class UploadTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
    std::string error;
    FConfig.FromJSON(R"({"ExesToExcludeList":"excluded.exe;evil*","URLsToExcludeList":"http://blocked.example*",)"
                     R"("WindowClassesToExcludeList":"BadClass","DXRHighValueCutoff":50,)"
                     R"("IncludeNonBrowserWindowTitle":true,"IncludeBrowserWindowTitle":true,"IncludeBrowserURL":true})",
                     error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(FConfig.FDXRHighValueCutOff, 50.0f);
    ASSERT_TRUE(FStaging.StartStaging(FFolder / "staging", 5, 1000));
    FStaging.InitialiseBulkExport(nullptr);
    FHandler = std::make_unique<TLmrEventUploadHandler>(
        FConfig, TEventAlertThresholds{}, FStaging, FFolder / "EndpointConfigServerSide.json",
        [this](const TLmrEvent& e) {
          ++FStoreCalls;
          FStoredHash = e.FHardwareConfigHash;
          return FStoreSucceeds;
        },
        FClock, FZone);
    platform::THttpServerOptions options;  // 127.0.0.1, ephemeral port
    FServer = std::make_unique<platform::THttpServer>(
        options, [this](const platform::THttpRequest& q, platform::THttpResponse& r) {
          FHandler->ProcessHTTPServerCommandGet(q, r);
        });
    ASSERT_TRUE(FServer->Start(error)) << error;
  }
  void TearDown() override {
    FServer->Stop();
    ResetDebugOutput();
  }

  THttpClientResponse Post(const THttpFields& query, const std::string& body) {
    THttpClientRequest r;
    r.Method = "POST";
    r.Url = "http://127.0.0.1:" + std::to_string(FServer->Port()) + "/";
    r.Query = query;
    r.ContentType = "application/json";
    r.Body = body;
    return platform::HttpRequest(r);
  }
  THttpClientResponse PostEvent(const std::string& body, const std::string& file = "DataOutput-x.json") {
    return Post({{"LogonID", "dom\\anna"}, {"LmrDataFile", file}}, body);
  }
  std::string StagingText() {
    auto path = FStaging.CurrentStagingFilePath();
    return std::filesystem::exists(path) ? ReadFile(path) : std::string();
  }
  bool LoggedWarning(const std::string& text) const {
    for (const auto& e : FLog.Entries())
      if (e.EventType == etWarning && e.Message.find(text) != std::string::npos) return true;
    return false;
  }

  platform::testing::TFakeClock FClock{kNow};
  platform::testing::TFakeTimeZone FZone{0};
  testsupport::TTempFolder FFolder;
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
  TLmrEndpointJSONConfig FConfig{"/opt/lumarel/bin"};
  TLmrEventStaging FStaging{FClock, FZone};
  std::unique_ptr<TLmrEventUploadHandler> FHandler;
  std::unique_ptr<platform::THttpServer> FServer;
  int FStoreCalls = 0;
  bool FStoreSucceeds = true;
  std::string FStoredHash;
};

TEST_F(UploadTest, RejectedRequestsGetTheirReasonPhraseAndStageNothing) {
  struct TCase {
    std::string File, Body, Reason;
  } cases[] = {
      {"x.txt", EventJson("excel.exe", 10, 1), "Data file does not have .json file type."},
      {"x.json.txt", EventJson("excel.exe", 10, 1), "Data file does not have .json file type."},
      {"json", EventJson("excel.exe", 10, 1), "Data file does not have .json file type."},
      {"x.json", "", "PostStream is empty."},
      {"x.json", "{\"ExeName\":", "ProcessHTTPServerCommandGet JSON Warning: JSON syntax error"},
      {"x.json", "[1]", "ProcessHTTPServerCommandGet JSON Warning: FromJSON  Error: JSON value is not an object"},
      {"x.json", EventJson("excluded.exe", 10, 1), "Exe Name is excluded. ExeName: \"excluded.exe"},
      {"x.json", EventJson("chrome.exe", 10, 1, "t", "Chrome_WidgetWin_1", "http://blocked.example/a/b"),
       "URL is excluded. URL: \"http://blocked.example/"},
      {"x.json", EventJson("excel.exe", 10, 1, "t", "BadClass"), "Window Class is excluded. WindowsClass: \"BadClass"},
      {"x.json", EventJson("excel.exe", 100, 50.01f), "DXR exceeds high value cutoff value of: \"50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    auto r = PostEvent(c.Body, c.File);
    ASSERT_TRUE(r.Transported) << r.Error;
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Reason, c.Reason);
    EXPECT_EQ(r.Body, "OK");
  }
  EXPECT_TRUE(FileNames(FFolder / "staging").empty());
  EXPECT_TRUE(LoggedWarning("ProcessHTTPServerCommandGet Data file does not have .json file type. |"));
  EXPECT_TRUE(LoggedWarning("ProcessHTTPServerCommandGet PostStream is empty. |"));
  EXPECT_TRUE(LoggedWarning("ProcessHTTPServerCommandGet: Exe Name is excluded. ExeName: \"excluded.exe"));
}

TEST_F(UploadTest, HostileBodiesGetAShortReasonAndTheServiceGoesOnAnswering) {
  struct TCase {
    std::string Body, Reason;
  } cases[] = {
      // 100,000 nested arrays (200 KB)
      {"{\"ExeName\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "ProcessHTTPServerCommandGet JSON Warning: FromJSON  Error: JSON nested deeper than 64 levels"},
      // a 10 MB malformed body is not echoed
      {"{\"ExeName\":\"" + std::string(10 * 1024 * 1024, 'x'), "ProcessHTTPServerCommandGet JSON Warning: JSON syntax error"},
      // an excluded name of 100 KB is cut
      {EventJson("evil" + std::string(100000, 'y'), 10, 1),
       "Exe Name is excluded. ExeName: \"evil" + std::string(161, 'y') + "..."},
  };
  for (const auto& c : cases) {
    auto r = PostEvent(c.Body);
    ASSERT_TRUE(r.Transported) << r.Error;
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Reason, c.Reason);
  }
  auto r = PostEvent(EventJson("excel.exe", 10, 1));
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Reason, "OK");
  EXPECT_NE(StagingText().find("'excel.exe'"), std::string::npos);
}

TEST_F(UploadTest, AcceptedEventsAreStagedAndAnsweredOK) {
  auto r1 = PostEvent(EventJson("excel.exe", 100, 50), "DataOutput-A.JSON");  // DXR equal to the cut-off
  auto r2 = PostEvent(EventJson("word.exe", 10, 1, "line1\r\nline2"));
  for (const auto& r : {r1, r2}) {
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Reason, "OK");
    EXPECT_EQ(r.Body, "OK");
    EXPECT_EQ(r.Header("Content-Type"), "text/plain");
    EXPECT_EQ(r.Header("Content-Encoding"), "utf-8");
  }
  const std::string text = StagingText();
  EXPECT_EQ(text.rfind(TLmrEventStaging::BuildEventsStagingInsertSQL() + " ('ActiveTime',1700000000000,", 0), 0u);
  EXPECT_NE(text.find("\r\n, ('ActiveTime',1700000000000,"), std::string::npos);
  EXPECT_NE(text.find("'excel.exe'"), std::string::npos);
  EXPECT_NE(text.find("'line1\r\nline2'"), std::string::npos);
}

TEST_F(UploadTest, RepeatedUploadAndFurtherDataFilesAreStoredOnce) {
  TLmrUploadLedger ledger;
  FHandler->SetUploadLedger(&ledger);
  const std::string body = EventJson("excel.exe", 10, 1);
  for (int i = 0; i < 2; ++i) {
    auto r = PostEvent(body, "DataOutput-1.json");
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Reason, "OK");
  }
  auto r = Post({{"LmrDataFile", "DataOutput-2.json"}, {"LmrDataFile", "DataOutput-3.json"},
                 {"LmrDataFile", "DataOutput-4.json"}},
                EventJson("word.exe", 10, 1));
  EXPECT_EQ(r.Status, 200);
  const std::string text = StagingText();
  EXPECT_EQ(text.find("'excel.exe'"), text.rfind("'excel.exe'"));
  EXPECT_NE(text.find("'word.exe'"), std::string::npos);
  EXPECT_EQ(text.find("'word.exe'"), text.rfind("'word.exe'"));
}

TEST_F(UploadTest, LineBreaksInEventTextsDoNotSplitTheResponse) {
  auto r = PostEvent(EventJson("evil\r\nX-Injected: yes\r\n\r\nHTTP/1.1 200 OK", 10, 1));
  ASSERT_TRUE(r.Transported) << r.Error;
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Reason, "Exe Name is excluded. ExeName: \"evil  x-injected: yes    http/1.1 200 ok");
  EXPECT_EQ(r.Header("X-Injected"), "");
  EXPECT_EQ(r.Body, "OK");
}

TEST_F(UploadTest, AnEventThatCannotBeStoredIsAnsweredWithAFailure) {
  ASSERT_TRUE(FStaging.StartStaging(FFolder / "full", 5, 1));
  WriteFile(FFolder / "full/LmrEventsStagingFile.csv_2023-01-01-00-00-00-000_ready", "x");
  auto r = PostEvent(EventJson("excel.exe", 10, 1));
  EXPECT_EQ(r.Status, 503);
  EXPECT_EQ(r.Reason, "Event not stored. The staging folder holds its maximum number of files: 1");
  EXPECT_EQ(FileNames(FFolder / "full").size(), 1u);
}

TEST_F(UploadTest, ConfigChangeEventsGoToTheDatabaseNotTheStagingFile) {
  TLmrEvent e;
  e.FEventType = "ConfigChange";
  e.FComputerName = "pc1";
  e.FHardwareConfigHash = "HASH1";
  const std::string body = e.ToJSON();
  auto r = PostEvent(body);
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Reason, "OK");
  EXPECT_EQ(FStoreCalls, 1);
  EXPECT_EQ(FStoredHash, "HASH1");
  EXPECT_TRUE(FileNames(FFolder / "staging").empty());

  // five attempts a second apart, then the endpoint is told to keep it
  FStoreSucceeds = false;
  FStoreCalls = 0;
  const int64_t before = FClock.NowUtcMs();
  r = PostEvent(body);
  EXPECT_EQ(FStoreCalls, 5);
  EXPECT_EQ(FClock.NowUtcMs() - before, 5000);
  EXPECT_EQ(r.Status, 503);
  EXPECT_EQ(r.Reason, "Event not stored. The configuration change could not be written to the log database.");
}

TEST_F(UploadTest, ConfigurationReplyOnlyWhenTheEndpointCopyIsOlder) {
  const std::string path = FFolder / "EndpointConfigServerSide.json";
  const std::string configText = R"({"LmrWebServiceURL":"https:\/\/lmrserver:86","LmrHubUploadInterval":20})";
  WriteFile(path, configText);
  const int64_t written = 1699990000000LL;  // UTC epoch ms of the file's last write
  struct timespec times[2] = {{written / 1000, 0}, {written / 1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  struct TCase {
    int ServerZoneHours;
    std::string EndpointBias;
    std::string EndpointTimestamp;
    bool Expected;
  } cases[] = {
      {0, "0", std::to_string(written - 1), true},
      {0, "0", std::to_string(written), false},  // equal: strictly older only
      {0, "0", "0", false},
      {0, "0", "not a number", false},
      {0, "0", "1", true},
      // endpoint one hour east: its local stamp of the same instant is one hour later
      {0, "1", std::to_string(written + 3600000), false},
      {0, "1", std::to_string(written + 3599999), true},
      {0, "1", std::to_string(written - 3600000), true},
      // server two hours east, endpoint in UTC
      {2, "0", std::to_string(written - 1), true},
      {2, "0", std::to_string(written), false},
      {2, "x", std::to_string(written), false},  // bias not a number: 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ServerZoneHours) + "/" + c.EndpointBias + "/" + c.EndpointTimestamp);
    FZone.FOffset = c.ServerZoneHours * 3600;
    auto r = Post({{"TimeZoneBias", c.EndpointBias}, {"CurrentEndpointConfigTimestamp", c.EndpointTimestamp}}, "");
    EXPECT_EQ(r.Status, 200);
    if (c.Expected) {
      EXPECT_EQ(r.Reason, "OK;LmrServerRespConfigFile=" + configText);
      EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
    } else {
      EXPECT_EQ(r.Reason, "OK");
      EXPECT_EQ(r.Header("Content-Type"), "text/plain");
    }
  }
  FZone.FOffset = 0;

  // an accepted event lets the reply through; a rejected one ends the request
  auto accepted = Post({{"CurrentEndpointConfigTimestamp", "1"}, {"LmrDataFile", "a.json"}}, EventJson("excel.exe", 10, 1));
  EXPECT_EQ(accepted.Reason, "OK;LmrServerRespConfigFile=" + configText);
  auto rejected =
      Post({{"CurrentEndpointConfigTimestamp", "1"}, {"LmrDataFile", "a.json"}}, EventJson("excluded.exe", 10, 1));
  EXPECT_EQ(rejected.Reason, "Exe Name is excluded. ExeName: \"excluded.exe");

  // a file still carrying the default address is not sent
  WriteFile(path, R"({"LmrWebServiceURL":"HTTP:\/\/localhost:86"})");
  auto notSetUp = Post({{"CurrentEndpointConfigTimestamp", "1"}}, "");
  EXPECT_EQ(notSetUp.Reason, "OK");
  EXPECT_EQ(notSetUp.Header("Content-Type"), "application/json; charset=utf-8");

  std::filesystem::remove(path);
  auto missing = Post({{"CurrentEndpointConfigTimestamp", "1"}}, "");
  EXPECT_EQ(missing.Reason, "OK");
}

TEST_F(UploadTest, AlertThresholdTraceLines) {
  TLmrEvent e;
  e.FActiveTime = 10;
  e.FCursorWaitTime = 1;
  e.FAppResponseTime = 2;
  e.FProgLaunchTime = 0;
  e.FLogonDelayTime = 4;
  TEventAlertThresholds t;
  t.UserWaitTime = 2.5f;
  t.DXR = -1;               // off
  t.AppResponseTime = 2;    // equal: not above
  t.ProgLaunchTime = 0;     // 0 is not above 0
  t.LogonDelayTime = 3.25f;
  TLmrEventUploadHandler::CheckEventAlertThresholds(e, t);
  EXPECT_TRUE(FDebug.Contains("UserWaitTime: 3.00 exceeds alert threshold: 2.50"));
  EXPECT_TRUE(FDebug.Contains("LogonDelayTime: 4.00 exceeds alert threshold: 3.25"));
  EXPECT_FALSE(FDebug.Contains("DXR: "));
  EXPECT_FALSE(FDebug.Contains("AppResponseTime: "));
  EXPECT_FALSE(FDebug.Contains("ProgLaunchTime: "));

  FDebug.Clear();
  TLmrEventUploadHandler::CheckEventAlertThresholds(e, TEventAlertThresholds{});
  EXPECT_TRUE(FDebug.Contains("DXR: 30.00 exceeds alert threshold: 0.00"));
  e.FActiveTime = 0;
  FDebug.Clear();
  TLmrEventUploadHandler::CheckEventAlertThresholds(e, TEventAlertThresholds{});
  EXPECT_TRUE(FDebug.Lines().empty());
}

// The process ending at once (no clean-up) after an upload was answered "OK" forgets nothing,
// wherever the row's staging file is by then: handed over and already loaded and removed by the
// database service, its key is in the ledger's files; still the current file, its row is read at
// the next start, as the service does.
TEST(UploadAbruptEndTest, AnAnsweredUploadIsARepeatAfterTheNextStartWhereverItsStagingFileIs) {
  for (const bool handedOver : {true, false}) {
    SCOPED_TRACE(handedOver ? "handed over and loaded" : "still the current file");
    testsupport::TTempFolder folder;
    const std::string body = EventJson("excel.exe", 10, 1);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::testing::TFakeClock clock{kNow};
      platform::testing::TFakeTimeZone zone{0};
      TLmrEndpointJSONConfig config{"/opt/lumarel/bin"};
      TLmrEventStaging staging{clock, zone};
      staging.StartStaging(folder / "staging", 5, 1000);
      staging.InitialiseBulkExport(nullptr);
      TLmrUploadLedger ledger;
      ledger.Open(folder / "ledger", 24, kNow);
      TLmrEventUploadHandler handler(config, TEventAlertThresholds{}, staging, folder / "EndpointConfigServerSide.json",
                                     nullptr, clock, zone);
      handler.SetUploadLedger(&ledger);
      platform::THttpRequest request;
      request.Method = "POST";
      request.Query = {{"LmrDataFile", "DataOutput-1.json"}};
      request.Body = body;
      request.PeerAddress = "127.0.0.1";
      platform::THttpResponse response;
      handler.ProcessHTTPServerCommandGet(request, response);
      if (handedOver) {
        clock.Advance(10000);
        staging.CheckStagingFileStatus();
      }
      ::_exit(response.Status == 200 && response.Reason == "OK" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto names = FileNames(folder / "staging");
    ASSERT_EQ(names.size(), 1u);
    const std::string file = folder / ("staging/" + *names.begin());
    const std::string text = ReadFile(file);
    const auto rows = TLmrUploadLedger::StagingFileRows(text);
    ASSERT_EQ(rows.size(), 1u);
    const std::string row(rows[0]);
    EXPECT_EQ(file.size() > 6 && file.compare(file.size() - 6, 6, "_ready") == 0, handedOver);
    if (handedOver) std::filesystem::remove(file);
    TLmrUploadLedger ledger;
    ASSERT_TRUE(ledger.Open(folder / "ledger", 24, kNow));
    for (const auto& name : FileNames(folder / "staging"))
      ledger.AddStagingFileRows(ReadFile(folder / ("staging/" + name)), kNow);
    EXPECT_EQ(ledger.Claim(TLmrUploadLedger::KeyOf("DataOutput-1.json", row), row), TLmrUploadLedger::TClaim::Repeat);
  }
}

}  // namespace
}  // namespace lmr
