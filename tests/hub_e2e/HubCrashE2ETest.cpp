// The endpoint agents as processes: Lmrhub and Lmrup from the build, the intake service, the
// loader and a throwaway log database. What the hub answered "OK" for is stored once after the hub
// is killed with kill -9 (events waiting in memory and in the retry cache); what Lmrup could not
// post while the hub was away is stored once after the hub's restart, which kills Lmrup, and the
// agent's own restart. The machine has no logind sessions here: the hub runs on the utmp fallback,
// where the test's processes belong to the console session of their user.
#include <gtest/gtest.h>


#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "Clock.h"
#include "HttpClient.h"
#include "ServerInstall.h"

namespace {
// Before Xlib, which defines Status as a macro.
int ReplyStatus(const lmr::platform::THttpClientResponse& r) { return r.Transported ? r.Status : -1; }
}  // namespace

#include "TestDisplay.h"
#include "TestWindowManager.h"

using namespace lmr;
using namespace lmr::e2e;
using lmr::testing::TGatedProcess;
using lmr::testing::TTestWindowManager;
namespace fs = std::filesystem;

namespace {

// Files whose name contains part (the hub's own "ConfigChange" events wait beside the test's).
size_t FilesIn(const fs::path& folder, const std::string& part = "") {
  std::error_code ec;
  size_t n = 0;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it)
    n += it->path().filename().string().find(part) != std::string::npos;
  return n;
}

class HubCrashE2ETest : public ::testing::Test {
protected:
  void SetUp() override {
    if (Env("PGPORT").empty()) GTEST_SKIP() << "needs the throwaway PostgreSQL (PGHOST/PGPORT)";
    FInstall.Name("hubcrash");
    FRoot = FInstall.Root;
    for (const char* dir : {"agent", "apps", "home", "run", "appdata"}) fs::create_directories(FRoot / dir);
    FInstall.Install(FRoot / "server", {"LmrDBService", "LmrWebService"});
    for (const char* program : {"Lmrhub", "Lmrup"}) fs::copy_file(fs::path(LMR_BIN_DIR) / program, FRoot / "agent" / program);
  }
  void TearDown() override {
    FPrograms.clear();  // killed
    FApps.clear();
    if (FDpy) XCloseDisplay(FDpy);
    FXvfb.Stop();
    if (FInstall.ConfigDB.empty()) return;  // skipped
    FInstall.DropDatabases();
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(FRoot, ec);
  }

  TGatedProcess& Start(const std::string& folder, const std::string& program, const std::string& log,
                       std::vector<std::string> env = {}) {
    env.push_back("LMR_COMMON_APPDATA=" + (FRoot / "appdata").string());
    FPrograms.emplace_back();
    auto& p = FPrograms.back();
    p.Start({(FRoot / folder / program).string()}, env, (FRoot / log).string());
    p.Release();
    return p;
  }
  // kill -9, as a crash ends a process.
  void Kill(TGatedProcess& p) {
    EXPECT_EQ(p.Stop(SIGKILL), 128 + SIGKILL);
    FPrograms.remove_if([&](const TGatedProcess& q) { return &q == &p; });
  }
  std::string Log(const std::string& name) { return ReadText(FRoot / name); }
  std::string Tail(const std::string& name) { return "\n--- " + name + ":\n" + LastChars(Log(name), 5000); }
  bool Logged(const std::string& name, const std::string& text, int seconds) {
    return WaitUntil([&] { return Log(name).find(text) != std::string::npos; }, seconds);
  }
  int Count(const std::string& where) {
    return Sql(FInstall.LogDB, "SELECT count(*) FROM log_dex_events WHERE " + where)[0][0].as<int>();
  }
  // Titles stored more than once, for failure messages.
  std::string Repeated(const std::string& like) {
    std::string out;
    for (const auto& row : Sql(FInstall.LogDB, "SELECT lfue_window_title, count(*) FROM log_dex_events WHERE "
                                               "lfue_window_title LIKE '" + like + "' GROUP BY 1 HAVING count(*) > 1"))
      out += row[0].as<std::string>() + " x" + row[1].as<std::string>() + "\n";
    return out;
  }
  // False when the table has no such property.
  bool SetProperty(const std::string& table, const std::string& prefix, const std::string& name,
                   const std::string& value) {
    return FInstall.SetProperty(table, prefix, name, value) == 1;
  }
  fs::path HubFolder() const { return FRoot / "appdata" / "Lumarel" / "Lmr" / "LmrHub"; }

  // The server side with its databases; the endpoint settings in the configuration database and in
  // the agents' own settings file. The intake service is started by the test.
  void StartServer() {
    TGatedProcess* db = &Start("server", "LmrDBService", "LmrDBService-create.log");
    ASSERT_TRUE(WaitUntil([&] { return Count("true") == 0; }, 90)) << Tail("LmrDBService-create.log");
    ASSERT_TRUE(WaitUntil([&] { return !Sql(FInstall.ConfigDB, "SELECT 1 FROM config_endpoint").empty(); }, 30));
    EXPECT_EQ(db->Stop(SIGTERM), 0);
    FPrograms.remove_if([&](const TGatedProcess& q) { return &q == db; });
    FWebPort = FreeLoopbackPort();
    FHubPort = FreeLoopbackPort();
    const std::map<std::string, std::string> endpoint = {
        {"LmrWebServiceURL", "http://127.0.0.1:" + std::to_string(FWebPort)},
        {"LmrHubDataPort", std::to_string(FHubPort)},
        {"LmrHubUploadInterval", "10"},
        {"LmrHubSessionCheckInterval", "1"},
        {"LmrHubUploadFailureRecoveryPeriod", "0"},
        {"LmrHubRetryFolderMaxFiles", "1000"},
        {"LmrUpToLmrHubUploadErrorsTimeout", "600"},
        {"IncludeNonBrowserWindowTitle", "True"},
        {"LmrUpUIInactiveTimeout", "600"},
        {"LmrHubDebugEnabled", "True"},
        {"LmrHubDebugReportingLevel", "1"},
    };
    // Those the published configuration carries; the others are in the agents' file only.
    for (const auto& [name, value] : endpoint) SetProperty("config_endpoint", "configep", name, value);
    ASSERT_TRUE(SetProperty("config_server", "configsvr", "WebServiceStagingFileInterval", "1"));
    std::ofstream(FRoot / "agent" / "EndpointConfig.json") << EndpointJSON(endpoint);
    Start("server", "LmrDBService", "LmrDBService.log");
  }
  void StartWebService() {
    Start("server", "LmrWebService", "LmrWebService.log");
    ASSERT_TRUE(WaitUntil([&] { return Listening(FWebPort); }, 60)) << Tail("LmrWebService.log");
  }
  TGatedProcess& StartHub(const std::string& log) {
    TGatedProcess& hub = Start("agent", "Lmrhub", log);
    EXPECT_TRUE(WaitUntil([&] { return Listening(FHubPort); }, 30)) << Tail(log);
    return hub;
  }
  // An event posted as an agent of this machine posts it; the reply's status.
  int Post(const std::string& title) {
    platform::THttpClientRequest rq;
    rq.Method = "POST";
    rq.Url = "http://127.0.0.1:" + std::to_string(FHubPort) + "/?Payload=Data";
    rq.ContentType = "application/json; charset=utf-8";
    rq.Body = R"({"EventType":"ActiveTime","DCAName":"Lmrup","DCAPID":)" + std::to_string(getpid()) +
              R"(,"EpochTimestamp":)" + std::to_string(platform::SystemClock().NowUtcMs()) +
              R"(,"TimeZoneBias":0,"ExeName":"editor","WindowClass":"Editor","WindowTitle":")" + title +
              R"(","ActiveTime":3.5,"CursorWaitTime":0.5})";
    rq.Headers.emplace_back("Connection", "close");
    return ReplyStatus(platform::HttpRequest(rq));
  }

  TServerInstall FInstall;
  fs::path FRoot;
  int FWebPort = 0, FHubPort = 0;
  std::list<TGatedProcess> FPrograms, FApps;
  lmr::platform::testing::TXvfb FXvfb;
  Display* FDpy = nullptr;
};

TEST_F(HubCrashE2ETest, EveryEventAnsweredOkIsStoredOnceAfterKillNineOfTheHub) {
  StartServer();
  if (HasFatalFailure()) return;
  // The intake service is away: the first events go to the retry cache at the next upload pass.
  TGatedProcess& hub = StartHub("Lmrhub.log");
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Post("crash cached " + std::to_string(i)), 200) << Tail("Lmrhub.log");
  ASSERT_TRUE(WaitUntil([&] { return FilesIn(HubFolder() / "retry", "-ActiveTime-") == 20; }, 40))
      << Tail("Lmrhub.log");
  // The next ones wait in memory for the pass after it; the hub dies before that.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Post("crash queued " + std::to_string(i)), 200) << Tail("Lmrhub.log");
  Kill(hub);
  EXPECT_EQ(FilesIn(HubFolder() / "retry", "-ActiveTime-") + FilesIn(HubFolder() / "queue", "-ActiveTime-"), 40u);

  StartWebService();
  StartHub("Lmrhub-2.log");
  ASSERT_TRUE(WaitUntil([&] { return Count("lfue_window_title LIKE 'crash %'") >= 40; }, 120))
      << Count("lfue_window_title LIKE 'crash %'") << Tail("Lmrhub-2.log") << Tail("LmrWebService.log");
  Pause(12);  // one more upload pass: nothing is sent twice
  EXPECT_EQ(Count("lfue_window_title LIKE 'crash %'"), 40) << Repeated("crash %");
  EXPECT_EQ(Sql(FInstall.LogDB, "SELECT count(DISTINCT lfue_window_title) FROM log_dex_events WHERE "
                                "lfue_window_title LIKE 'crash %'")[0][0].as<int>(),
            40);
  EXPECT_EQ(FilesIn(HubFolder() / "retry"), 0u);
  EXPECT_EQ(FilesIn(HubFolder() / "queue"), 0u);
  EXPECT_NE(Log("Lmrhub-2.log").find("Lmrhub session source: utmp"), std::string::npos);

  // A fatal signal leaves the hub's report beside it; the next hub logs it.
  TGatedProcess& second = FPrograms.back();
  kill(second.Pid(), SIGSEGV);
  const std::string stat = "/proc/" + std::to_string(second.Pid()) + "/stat";
  ASSERT_TRUE(WaitUntil([&] { return ReadText(stat).find(") Z ") != std::string::npos; }, 30));  // ended, not reaped
  EXPECT_EQ(second.Stop(SIGKILL), 128 + SIGSEGV);
  FPrograms.remove_if([&](const TGatedProcess& q) { return &q == &second; });
  const std::string report = ReadText(FRoot / "agent" / "Lmrhubbugreport.txt");
  EXPECT_NE(report.find("Fatal signal 11 (SIGSEGV) in Lmrhub PID "), std::string::npos) << report;
  StartHub("Lmrhub-3.log");
  EXPECT_TRUE(Logged("Lmrhub-3.log", "madExcept caught Error: |Fatal signal 11 (SIGSEGV) in Lmrhub", 60))
      << Tail("Lmrhub-3.log");
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(FRoot / "agent" / "Lmrhubbugreport.txt"); }, 10));
}

// Intermittent when every long end-to-end test starts at once: fewer than four events are seen kept.
TEST_F(HubCrashE2ETest, LmrupKeepsWhatItCouldNotPostAcrossARestartOfTheHub) {
  StartServer();
  if (HasFatalFailure()) return;
  StartWebService();
  TGatedProcess* hub = &StartHub("Lmrhub.log");

  std::string error;
  ASSERT_TRUE(FXvfb.Start(error)) << error;
  FDpy = XOpenDisplay(FXvfb.Display().c_str());
  ASSERT_NE(FDpy, nullptr);
  TTestWindowManager wm(FDpy);
  auto app = [&](const std::string& name) {
    fs::copy_file("/bin/sleep", FRoot / "apps" / name, fs::copy_options::overwrite_existing);
    FApps.emplace_back();
    pid_t pid = FApps.back().Start({(FRoot / "apps" / name).string(), "600"}, {}, "/dev/null");
    FApps.back().Release();
    return pid;
  };
  const Window editor = wm.CreateWindow(0, 0, app("editor"), "Editor", "Report - Editor");
  const Window mailer = wm.CreateWindow(600, 0, app("mailer"), "Mailer", "Inbox - Mail");
  wm.MovePointer(200, 200);
  wm.SetCursor(editor, "left_ptr");
  const std::string home = (FRoot / "home").string();
  const std::vector<std::string> agentEnv = {"DISPLAY=" + FXvfb.Display(), "HOME=" + home, "XDG_DATA_HOME=" + home,
                                             "XDG_RUNTIME_DIR=" + (FRoot / "run").string()};
  TGatedProcess* agent = &Start("agent", "Lmrup", "Lmrup.log", agentEnv);
  ASSERT_TRUE(Logged("Lmrup.log", "WinEvent: FHID", 60)) << Tail("Lmrup.log") << Tail("Lmrhub.log");
  wm.Activate(mailer);
  ASSERT_TRUE(Logged("Lmrup.log", "apps/mailer", 30)) << Tail("Lmrup.log");
  Pause(1.2);
  wm.Activate(editor);
  ASSERT_TRUE(Logged("Lmrup.log", "apps/editor", 30)) << Tail("Lmrup.log");
  Pause(1.2);

  // The hub dies; what the agent measures meanwhile cannot be posted. How many spans that makes
  // depends on the agent's pace (a busy host merges switches, a span over the DXR cut-off is not
  // sent), so switch until three are kept.
  Kill(*hub);
  auto keptSoFar = [&] {
    const std::string text = Log("Lmrup.log"), key = "Pending events: ";
    const size_t p = text.rfind(key);
    return p == std::string::npos ? 0 : std::atoi(text.c_str() + p + key.size());
  };
  // Each switch ends the span of the window left; its title was set while it was in the back.
  for (int i = 1; i <= 16 && keptSoFar() < 3; ++i) {
    const Window next = i % 2 ? mailer : editor;
    wm.SetTitle(next, "outage " + std::to_string(i));
    Pause(1.5);
    wm.Activate(next);
    WaitUntil([&] { return Log("Lmrup.log").find("fwt: outage " + std::to_string(i)) != std::string::npos; }, 10);
  }
  ASSERT_TRUE(WaitUntil([&] { return keptSoFar() >= 3; }, 30)) << Tail("Lmrup.log");
  const fs::path pending = FRoot / "home" / "Lumarel" / "Lmr" / "LmrUP" / "PendingEvents.txt";
  ASSERT_TRUE(fs::exists(pending));
  EXPECT_EQ(fs::status(pending).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The kept events, known by their time stamps; the file is written whole, and no switch follows.
  std::vector<std::string> stamps;
  {
    const std::string text = ReadText(pending);
    const std::string key = "\"EpochTimestamp\":";
    for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + 1)) {
      const size_t start = p + key.size();
      stamps.push_back(text.substr(start, text.find_first_not_of("0123456789", start) - start));
    }
  }
  ASSERT_GE(stamps.size(), 3u);
  const int keptCount = static_cast<int>(stamps.size());
  std::string kept = "lfue_epoch_timestamp IN (";
  for (size_t i = 0; i < stamps.size(); ++i) kept += (i ? "," : "") + stamps[i];
  kept += ")";

  // The hub comes back and ends the running agent, as it does at every start.
  hub = &StartHub("Lmrhub-2.log");
  ASSERT_TRUE(WaitUntil([&] { return waitpid(agent->Pid(), nullptr, WNOHANG) == agent->Pid(); }, 30))
      << Tail("Lmrhub-2.log");
  FPrograms.remove_if([&](const TGatedProcess& q) { return &q == agent; });
  EXPECT_TRUE(Logged("Lmrhub-2.log", "Killed existing process: Lmrup", 5));
  // The session has no display the hub knows of, so it starts no agent there (at its next pass over
  // the sessions); the user does.
  EXPECT_TRUE(Logged("Lmrhub-2.log", "the session has no display.", 45)) << Tail("Lmrhub-2.log");
  agent = &Start("agent", "Lmrup", "Lmrup-2.log", agentEnv);
  ASSERT_TRUE(Logged("Lmrup-2.log", "Pending events read from", 60)) << Tail("Lmrup-2.log");
  ASSERT_TRUE(WaitUntil([&] { return Count(kept) >= keptCount; }, 90)) << Tail("Lmrup-2.log") << Tail("Lmrhub-2.log");
  Pause(12);  // one more upload pass: nothing is sent twice
  EXPECT_EQ(Count(kept), keptCount);
  EXPECT_EQ(Sql(FInstall.LogDB, "SELECT count(DISTINCT lfue_epoch_timestamp) FROM log_dex_events WHERE " + kept)[0][0]
                .as<int>(),
            keptCount);
  EXPECT_FALSE(fs::exists(pending));
  // The hub took on the agent the user started, in the row whose agent it had ended.
  EXPECT_TRUE(Logged("Lmrhub-2.log", "Lmr pid " + std::to_string(agent->Pid()) + " running in session 1 adopted.", 40))
      << Tail("Lmrhub-2.log");
}

}  // namespace
