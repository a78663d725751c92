// The hub's data path end to end: listener -> enrichment -> upload queue -> a scripted intake
// service on loopback, the retry cache, configuration replies, the maintenance swap and the status page.
#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>

#include "FakeTimeZone.h"
#include "HttpClient.h"
#include "HttpServer.h"
#include "HubFixture.h"
#include "HubForwarder.h"
#include "HubMaintenance.h"
#include "HubStatusPage.h"
#include "LmrAgentLib.h"
#include "ServerAddressObject.h"

namespace lmr::testing {
namespace {

// Answers uploads as the intake service does: status, reason phrase and body.
class TScriptedIntake {
public:
  struct TUpload {
    std::string Path, LogonID, DataFile, ConfigStamp, Bias, ContentType, Body;
  };
  bool Start(uint16_t port = 0) {
    platform::THttpServerOptions o;
    o.Port = port;
    o.Threads = 1;
    Server = std::make_unique<platform::THttpServer>(o, [this](const platform::THttpRequest& rq, platform::THttpResponse& rs) {
      std::lock_guard<std::mutex> lock(Lock);
      Uploads.push_back({rq.Path, rq.QueryValue("LogonID"), rq.QueryValue("LmrDataFile"),
                         rq.QueryValue("CurrentEndpointConfigTimestamp"), rq.QueryValue("TimeZoneBias"),
                         rq.Header("Content-Type"), rq.Body});
      rs.Status = Status;
      rs.Reason = Reason;
      rs.Body = Reason;
    });
    std::string error;
    if (!Server->Start(error)) return false;
    Port = Server->Port();
    return true;
  }
  void Stop() { Server.reset(); }
  size_t CountOf(const std::string& dataFile) {
    std::lock_guard<std::mutex> lock(Lock);
    size_t n = 0;
    for (auto& u : Uploads) n += u.DataFile == dataFile;
    return n;
  }
  std::unique_ptr<platform::THttpServer> Server;
  std::mutex Lock;
  std::vector<TUpload> Uploads;
  int Status = 200;
  std::string Reason = "OK";
  uint16_t Port = 0;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  if (fs::exists(folder))
    for (auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const int64_t kT0 = DateTimeToEpochMilli(EncodeDateTime(2024, 3, 1, 10, 0, 0, 123));

class HubForwarderTest : public THubFixture {
protected:
  void SetUp() override {
    THubFixture::SetUp();
    SetDateConvSources(&Clock, &Zone);
    Clock.Set(kT0);
  }
  void TearDown() override {
    THubFixture::TearDown();
    Intake.Stop();
    SetDateConvSources(nullptr, nullptr);
  }
  void StartHub(const std::string& extra = "") {
    ASSERT_TRUE(Intake.Start());
    Url = "http://127.0.0.1:" + std::to_string(Intake.Port) + "/LmrWebService";
    ListenPort = FreeLoopbackPort();
    WriteConfig(ConfigWithPort(ListenPort, ",\"LmrWebServiceURL\":\"" + Url + "\"" + extra));
    MakeHub();
    Hub->AddModule(Forwarder);
    Hub->AddModule(Maintenance);
    Hub->AddModule(StatusPage);
    ASSERT_TRUE(Hub->StartUp());
    ASSERT_TRUE(Hub->ListenerActive());
    Processes.FOwners[getpid()] = {"alice", "pc1"};
    Sessions.SetPidSession(getpid(), 3);
    Sessions.AddSession(3, "alice", 1000, kT0 - 3600000);
  }
  void PostEvent(const std::string& dca, float activeTime) {
    platform::THttpClientRequest rq;
    rq.Method = "POST";
    rq.Url = "http://127.0.0.1:" + std::to_string(ListenPort) + "/?Payload=Data";
    rq.ContentType = "application/json";
    rq.Body = R"({"EventType":"ActiveTime","DCAName":")" + dca + R"(","ActiveTime":)" + std::to_string(activeTime) +
              R"(,"IPAddress":"10.1.2.3"})";
    auto r = platform::HttpRequest(rq);
    ASSERT_TRUE(r.Transported) << r.Error;
    ASSERT_EQ(r.Status, 200);
  }
  std::string Pid() const { return GetOwnPIDText(); }
  fs::path RetryFolder() const { return Root / "data" / "Lumarel" / "Lmr" / "LmrHub" / "retry"; }
  fs::path Bin() const { return Root / "bin"; }

  platform::testing::TFakeTimeZone Zone{2 * 3600};
  TScriptedIntake Intake;
  THubForwarder Forwarder;
  THubForwarder Restarted;
  THubMaintenance Maintenance;
  THubStatusPage StatusPage{Forwarder.EventTypeStats()};
  std::string Url;
  uint16_t ListenPort = 0;
};

TEST_F(HubForwarderTest, EventReachesTheIntakeServiceAndWaitsInTheRetryCacheWhileItIsDown) {
  StartHub();
  PostEvent("LmrUP", 2.5f);
  ASSERT_EQ(Forwarder.UploadQueue().Count(), 1u);
  Hub->tmrCheckUXEventDataFileQueueFired();

  const std::string first = "DataOutput-LmrUP-ActiveTime-2024-03-01-10-00-00-123-" + Pid() + "-LmrServerOutput.JSON";
  ASSERT_EQ(Intake.Uploads.size(), 1u);
  const auto& u = Intake.Uploads[0];
  EXPECT_EQ(u.Path, "/LmrWebService");
  EXPECT_EQ(u.DataFile, first);
  EXPECT_EQ(u.LogonID, "pc1|alice");
  EXPECT_EQ(u.ConfigStamp,
            std::to_string(ConvDateTimeToUTCEpochTimeMilli(GetFileLastWriteTime((Bin() / "EndpointConfig.json").string()))));
  EXPECT_NE(u.ConfigStamp, "1");
  EXPECT_EQ(u.Bias, "2");
  EXPECT_EQ(u.ContentType, "application/json; charset=utf-8");
  TLmrEvent sent;
  std::string error;
  sent.FromJSON(u.Body, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(sent.FComputerName, "testpc");
  EXPECT_EQ(sent.FIPAddress, "127.0.0.1");  // the agent's address is dropped; the text form fills the loopback
  EXPECT_EQ(sent.FLmrHubVerNo, "3.1.0.7");
  EXPECT_EQ(Forwarder.UploadQueue().Count(), 0u);

  // The intake service is down: the second event waits in the retry folder, one warning per outage.
  const uint16_t port = Intake.Port;
  Intake.Stop();
  Clock.Advance(1000);
  PostEvent("LmrUP", 3.5f);
  PostEvent("Other", 4.5f);
  Hub->tmrCheckUXEventDataFileQueueFired();
  const std::string second = "DataOutput-LmrUP-ActiveTime-2024-03-01-10-00-01-123-" + Pid() + "-LmrServerOutput.JSON";
  const std::string third = "DataOutput-Other-ActiveTime-2024-03-01-10-00-01-123-" + Pid() + "-LmrServerOutput.JSON";
  EXPECT_EQ(FilesIn(RetryFolder()), (std::vector<std::string>{second, third}));
  // Waiting events hold titles and addresses: readable by the hub's account only.
  EXPECT_EQ(fs::status(RetryFolder() / second).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  int warnings = 0;
  for (auto& e : EventLog.Entries())
    warnings += e.EventType == etWarning && e.Message.find("Warning: Cannot transfer data to the Lmr server: " + Url + " Error: ") != std::string::npos;
  EXPECT_EQ(warnings, 1);

  // The status page shows real counts and the waiting files.
  const std::string page = Hub->State().BuildStatusPage("");
  const std::string good = FormatUploadDate(EncodeDateTime(2024, 3, 1, 12, 0, 0, 123));
  const std::string bad = FormatUploadDate(EncodeDateTime(2024, 3, 1, 12, 0, 1, 123));
  EXPECT_NE(page.find("<tr><td>ConfigChange</td><td></td><td>0</td><td></td><td>0</td><td></td><td>0</td><td></td><td>0</td></tr>"
                      "<tr><td>SessionStart</td><td></td><td>0</td><td></td><td>0</td><td></td><td>0</td><td></td><td>0</td></tr>"
                      "<tr><td>ActiveTime</td><td>" + good + "</td><td>1</td><td></td><td>0</td><td>" + bad +
                      "</td><td>2</td><td></td><td>0</td></tr></table>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<h3>Retry Folder Listing for folder: " + RetryFolder().string() +
                      "</h3><table><tr><th>Retry Files</th></tr><tr><td>" + (RetryFolder() / second).string() +
                      "</td></tr><tr><td>" + (RetryFolder() / third).string() + "</td></tr></table><h2>End of Report</h2>"),
            std::string::npos)
      << page;

  // Back up: the next pass delivers the new event, and the cached ones a minute after their last try, once.
  ASSERT_TRUE(Intake.Start(port));
  Clock.Advance(61000);
  PostEvent("LmrUP", 5.5f);
  Hub->tmrCheckUXEventDataFileQueueFired();
  EXPECT_EQ(Intake.CountOf(second), 1u);
  EXPECT_EQ(Intake.CountOf(third), 1u);
  EXPECT_TRUE(FilesIn(RetryFolder()).empty());
  EXPECT_TRUE(EventLogHas(etInformation, "Info: Data transfers to the Lmr server resumed: " + Url));
  Clock.Advance(61000);
  PostEvent("LmrUP", 6.5f);
  Hub->tmrCheckUXEventDataFileQueueFired();
  EXPECT_EQ(Intake.CountOf(second), 1u);
  EXPECT_EQ(Intake.Uploads.size(), 5u);
}

TEST_F(HubForwarderTest, ConfigurationReplyIsValidatedSavedAndSwappedInOnTheEleventhTick) {
  StartHub();
  const std::string oldConfig = ReadAll(Bin() / "EndpointConfig.json");
  const std::string newConfig = R"({"LmrHubUploadInterval":30,"LmrWebServiceURL":"http://127.0.0.1:1/x"})";

  Intake.Reason = "OK;LmrServerRespConfigFile=not a configuration";
  PostEvent("LmrUP", 2.5f);
  Hub->tmrCheckUXEventDataFileQueueFired();
  EXPECT_FALSE(fs::exists(Bin() / "EndpointConfig.download"));
  EXPECT_TRUE(EventLogHas(etError, "Downloaded endpoint configuration is not valid and was dropped: "));

  Intake.Reason = "OK;LmrServerRespConfigFile=" + newConfig;
  PostEvent("LmrUP", 2.5f);
  Hub->tmrCheckUXEventDataFileQueueFired();
  EXPECT_EQ(ReadAll(Bin() / "EndpointConfig.download"), newConfig);

  for (int tick = 1; tick <= 10; ++tick) Hub->tmrMaintenanceRoutinesFired();
  EXPECT_EQ(ReadAll(Bin() / "EndpointConfig.json"), oldConfig);
  Hub->tmrMaintenanceRoutinesFired();
  EXPECT_EQ(ReadAll(Bin() / "EndpointConfig.json"), newConfig);
  EXPECT_EQ(ReadAll(Bin() / "EndpointConfig.json_previous"), oldConfig);
  EXPECT_FALSE(fs::exists(Bin() / "EndpointConfig.download"));
}

TEST_F(HubForwarderTest, RepliesThatAreFailuresKeepTheFile) {
  struct TCase {
    int Status;
    const char* Reason;
  } cases[] = {{200, "OK;LmrServerStorageFull"}, {503, "Service Unavailable"}, {404, "Not Found"}};
  StartHub();
  int64_t failed = 0;
  for (const auto& c : cases) {
    Intake.Status = c.Status;
    Intake.Reason = c.Reason;
    Clock.Advance(1000);
    PostEvent("LmrUP", 2.5f);
    Hub->tmrCheckUXEventDataFileQueueFired();
    auto& sao = *Hub->State().Config->FDataSAOs.at(DefaultSAOEntryName);
    EXPECT_EQ(sao.FFailedUploadCount, ++failed) << c.Reason;
    EXPECT_EQ(sao.FGoodUploadCount, 0) << c.Reason;
  }
  EXPECT_EQ(FilesIn(RetryFolder()).size(), 3u);
}

TEST_F(HubForwarderTest, LocalFileAppendAndUnknownFormats) {
  StartHub(",\"LmrHubRetryFolderMaxFiles\":0");
  auto& saos = Hub->State().Config->FDataSAOs;
  saos.clear();
  auto add = [&](const char* name, const char* protocol, const char* format, const char* folder) {
    auto s = std::make_unique<TServerAddressObject>(name);
    s->FEnabled = true;
    s->FCollectionScope = "All";
    s->FProtocol = protocol;
    s->FDataFormat = format;
    s->FFolder = folder;
    saos.emplace(name, std::move(s));
  };
  add("Files", "LOCALFILE", "JSON", "files");
  add("Csv", "FILEAPPEND", "CSV", "appended");
  add("Odd", "LOCALFILE", "YAML", "odd");
  fs::create_directories(Root / "data" / "Lumarel" / "Lmr" / "Lmr-data" / "appended");
  PostEvent("LmrUP", 2.5f);
  Clock.Advance(1000);
  PostEvent("LmrUP", 3.5f);
  EXPECT_EQ(Forwarder.UploadQueue().Count(), 6u);
  EXPECT_TRUE(EventLogHas(etError, "Unknown data format: YAML for data destination: Odd"));
  Hub->tmrCheckUXEventDataFileQueueFired();
  EXPECT_EQ(saos.at("Odd")->FFailedUploadCount, 2);  // a format without a text form is a failure, not an empty file
  EXPECT_EQ(saos.at("Odd")->FGoodUploadCount, 0);

  const fs::path data = Root / "data" / "Lumarel" / "Lmr" / "Lmr-data";
  EXPECT_EQ(FilesIn(data / "files"),
            (std::vector<std::string>{"DataOutput-LmrUP-ActiveTime-2024-03-01-10-00-00-123-" + Pid() + "-Files.JSON",
                                      "DataOutput-LmrUP-ActiveTime-2024-03-01-10-00-01-123-" + Pid() + "-Files.JSON"}));
  EXPECT_FALSE(fs::exists(data / "odd"));
  const auto appended = FilesIn(data / "appended");
  ASSERT_EQ(appended, (std::vector<std::string>{"DataOutput-LmrUP-ActiveTime-Appended-0000-Csv.CSV"}));
  const std::string text = ReadAll(data / "appended" / appended[0]);
  size_t lines = 0, pos = 0;
  while ((pos = text.find("\r\n", pos)) != std::string::npos) ++lines, pos += 2;
  EXPECT_EQ(lines, 3u);  // one header, two rows
  const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(fs::status(data / "appended" / appended[0]).permissions() & fs::perms::all, ownerOnly);
  EXPECT_EQ(fs::status(data / "files" / FilesIn(data / "files")[0]).permissions() & fs::perms::all, ownerOnly);
  EXPECT_EQ(saos.at("Files")->FGoodUploadCount, 2);
  EXPECT_EQ(saos.at("Csv")->FGoodUploadCount, 2);
}

TEST_F(HubForwarderTest, QueuedUploadsGoToTheRetryFolderOnStopAndAreSentOnceAfterTheRestart) {
  StartHub();
  PostEvent("LmrUP", 2.5f);
  bool stopped = false;
  Hub->Stop(stopped);
  const std::string name = "DataOutput-LmrUP-ActiveTime-2024-03-01-10-00-00-123-" + Pid() + "-LmrServerOutput.JSON";
  EXPECT_EQ(FilesIn(RetryFolder()), std::vector<std::string>{name});
  Hub.reset();

  THubForwarder& again = Restarted;
  MakeHub();
  Hub->AddModule(again);
  ASSERT_TRUE(Hub->StartUp());
  EXPECT_EQ(again.UploadQueue().Count(), 1u);
  Hub->tmrCheckUXEventDataFileQueueFired();
  EXPECT_EQ(Intake.CountOf(name), 1u);
  EXPECT_TRUE(FilesIn(RetryFolder()).empty());
  Clock.Advance(120000);
  PostEvent("LmrUP", 2.5f);
  Hub->tmrCheckUXEventDataFileQueueFired();
  EXPECT_EQ(Intake.CountOf(name), 1u);
}

}  // namespace
}  // namespace lmr::testing

namespace lmr::testing {
namespace {

TEST_F(HubForwarderTest, RecoveryPeriodRunsFromTheFailedAttemptNotFromSkippedOffers) {
  StartHub();
  // The file's period counts for portables only; this endpoint's period is set directly.
  Hub->State().Config->FLmrHubUploadFailureRecoveryPeriodForThisEndPoint = 60;
  Intake.Status = 503;
  Intake.Reason = "Service Unavailable";
  PostEvent("LmrUP", 2.5f);
  Hub->tmrCheckUXEventDataFileQueueFired();
  ASSERT_EQ(Intake.Uploads.size(), 1u);
  Intake.Status = 200;
  Intake.Reason = "OK";
  for (int offset : {15, 15}) {
    Clock.Advance(offset * 1000);
    PostEvent("LmrUP", 2.5f);
    Hub->tmrCheckUXEventDataFileQueueFired();
    EXPECT_EQ(Intake.Uploads.size(), 1u);  // skipped and cached
  }
  Clock.Advance(30000);
  PostEvent("LmrUP", 2.5f);
  Hub->tmrCheckUXEventDataFileQueueFired();
  // The new event, then the file cached at the failure a minute ago; the two skipped ones wait their minute.
  EXPECT_EQ(Intake.Uploads.size(), 3u);
  EXPECT_EQ(FilesIn(RetryFolder()).size(), 2u);
}

// The privacy switches of the hub's own settings hold for every copy it sends.
TEST_F(HubForwarderTest, PrivacySwitchesOfTheHubSettingsApplyToWhatLeavesTheMachine) {
  struct Case {
    const char* Extra;
    std::string BrowserTitle, BrowserURL, OtherTitle;
  } const cases[] = {
      {"", "Road Page - Chromium", "http://127.0.0.1:8080/page.html", ""},
      {R"(,"IncludeNonBrowserWindowTitle":true,"IncludeBrowserWindowTitle":false,"IncludeBrowserURL":false)", "", "",
       "Shell - xterm"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Extra);
    THubForwarder forwarder;
    THubMaintenance maintenance;
    ASSERT_TRUE(Intake.Start());
    Url = "http://127.0.0.1:" + std::to_string(Intake.Port) + "/LmrWebService";
    ListenPort = FreeLoopbackPort();
    WriteConfig(ConfigWithPort(ListenPort, ",\"LmrWebServiceURL\":\"" + Url + "\"" + k.Extra));
    MakeHub();
    Hub->AddModule(forwarder);
    Hub->AddModule(maintenance);
    ASSERT_TRUE(Hub->StartUp());
    Processes.FOwners[getpid()] = {"alice", "pc1"};
    Sessions.SetPidSession(getpid(), 3);
    Sessions.AddSession(3, "alice", 1000, kT0 - 3600000);
    for (const char* body :
         {R"({"EventType":"ActiveTime","DCAName":"Lmrup","ActiveTime":2,"ExeName":"chromium","ExeIsABrowser":true,)"
          R"("WindowTitle":"Road Page - Chromium","URL":"http://127.0.0.1:8080/page.html"})",
          R"({"EventType":"ActiveTime","DCAName":"Lmrup","ActiveTime":2,"ExeName":"xterm","ExeIsABrowser":false,)"
          R"("WindowTitle":"Shell - xterm","URL":""})"}) {
      platform::THttpClientRequest rq;
      rq.Method = "POST";
      rq.Url = "http://127.0.0.1:" + std::to_string(ListenPort) + "/?Payload=Data";
      rq.ContentType = "application/json";
      rq.Body = body;
      auto r = platform::HttpRequest(rq);
      ASSERT_TRUE(r.Transported) << r.Error;
      Clock.Advance(1000);
    }
    Hub->tmrCheckUXEventDataFileQueueFired();
    ASSERT_EQ(Intake.Uploads.size(), 2u);
    std::map<std::string, std::unique_ptr<TLmrEvent>> sent;
    for (const auto& u : Intake.Uploads) {
      auto e = std::make_unique<TLmrEvent>();
      std::string error;
      e->FromJSON(u.Body, error);
      EXPECT_EQ(error, "");
      sent[e->FExeName] = std::move(e);
    }
    ASSERT_EQ(sent.count("chromium"), 1u);
    ASSERT_EQ(sent.count("xterm"), 1u);
    EXPECT_EQ(sent["chromium"]->FWindowTitle, k.BrowserTitle);
    EXPECT_EQ(sent["chromium"]->FURL, k.BrowserURL);
    EXPECT_EQ(sent["xterm"]->FWindowTitle, k.OtherTitle);
    bool stopped = true;
    Hub->Stop(stopped);
    Hub.reset();
    Intake.Stop();
    Intake.Uploads.clear();
  }
}

// What a crash (kill -9) leaves behind: the hub is dropped without its stop.
TEST_F(HubForwarderTest, EventsAnsweredOkAreOnDiskAndSentOnceAfterACrash) {
  StartHub();
  const uint16_t intakePort = Intake.Port;
  Intake.Stop();
  PostEvent("LmrA", 2.5f);
  Hub->tmrCheckUXEventDataFileQueueFired();  // the intake is down: into the retry cache
  Clock.Advance(1000);
  PostEvent("LmrB", 3.5f);  // waits in memory for the next pass
  const std::string a = "DataOutput-LmrA-ActiveTime-2024-03-01-10-00-00-123-" + Pid() + "-LmrServerOutput.JSON";
  const std::string b = "DataOutput-LmrB-ActiveTime-2024-03-01-10-00-01-123-" + Pid() + "-LmrServerOutput.JSON";
  const fs::path queue = Root / "data" / "Lumarel" / "Lmr" / "LmrHub" / "queue";
  EXPECT_EQ(FilesIn(RetryFolder()), std::vector<std::string>{a});
  const auto queued = FilesIn(queue);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].substr(queued[0].find('_') + 1), b);
  EXPECT_EQ(fs::status(queue / queued[0]).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(ReadAll(queue / queued[0]).find("\"ActiveTime\":3.5"), std::string::npos) << ReadAll(queue / queued[0]);
  Hub.reset();

  ASSERT_TRUE(Intake.Start(intakePort));
  MakeHub();
  Hub->AddModule(Restarted);
  ASSERT_TRUE(Hub->StartUp());
  EXPECT_EQ(Restarted.UploadQueue().Count(), 2u);
  Hub->tmrCheckUXEventDataFileQueueFired();
  EXPECT_EQ(Intake.CountOf(a), 1u);
  EXPECT_EQ(Intake.CountOf(b), 1u);
  EXPECT_TRUE(FilesIn(RetryFolder()).empty());
  EXPECT_TRUE(FilesIn(queue).empty());
  Clock.Advance(120000);
  Hub->tmrCheckUXEventDataFileQueueFired();
  EXPECT_EQ(Intake.Uploads.size(), 2u);
}

TEST_F(HubForwarderTest, AnEventThatCannotBeWrittenToDiskIsNotAnsweredOk) {
  StartHub();
  const fs::path queue = Root / "data" / "Lumarel" / "Lmr" / "LmrHub" / "queue";
  fs::remove_all(queue);
  std::ofstream(queue) << "not a folder";
  platform::THttpClientRequest rq;
  rq.Method = "POST";
  rq.Url = "http://127.0.0.1:" + std::to_string(ListenPort) + "/?Payload=Data";
  rq.Body = R"({"EventType":"ActiveTime","DCAName":"LmrUP","ActiveTime":2.5})";
  auto r = platform::HttpRequest(rq);
  ASSERT_TRUE(r.Transported) << r.Error;
  EXPECT_EQ(r.Status, 503);
  EXPECT_EQ(r.Body, "Error: the event could not be kept");
  EXPECT_EQ(Forwarder.UploadQueue().Count(), 0u);
}

}  // namespace
}  // namespace lmr::testing
