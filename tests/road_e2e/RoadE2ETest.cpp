// The whole data road: Lmrup on a virtual X display -> the hub service -> LmrWebService -> staging
// file -> LmrDBService -> log_dex_events -> rolling and periodic summaries. Lmrup and the server
// programs run as processes; the hub service runs here on the real clock, its listener, forwarder
// and retry cache as in Lmrhub, with the session table given (a process started by a test belongs
// to no login session). The intake service is stopped for a while: nothing is lost or stored twice.
#include <gtest/gtest.h>

#include <spawn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <pqxx/pqxx>
#include <random>
#include <sstream>
#include <string>

#include "Clock.h"
#include "HubRoadFixture.h"
#include "TestDisplay.h"

using namespace lmr;
using namespace lmr::testing;
using namespace lmr::e2e;

namespace {

using TSteady = std::chrono::steady_clock;

double Seconds(TSteady::time_point from, TSteady::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

class RoadE2ETest : public THubRoadTest {
protected:
  void SetUp() override {
    if (Env("PGPORT").empty()) GTEST_SKIP() << "needs the throwaway PostgreSQL (PGHOST/PGPORT)";
    SetUpRoad("road", {"agent", "apps", "home", "run", "appdata"});
    fs::copy_file(fs::path(LMR_BIN_DIR) / "Lmrup", FRoot / "agent" / "Lmrup");
  }
  void TearDown() override {
    FPrograms.clear();  // killed
    StopHub();
    FApps.clear();
    if (FDpy) XCloseDisplay(FDpy);
    FXvfb.Stop();
    TearDownRoad();
  }
  // A program's logged errors, for failure messages.
  std::string Errors(const std::string& program) {
    std::istringstream in(Log(program));
    std::string line, out;
    while (std::getline(in, line))
      if (line.find("Error") != std::string::npos || line.find("rror:") != std::string::npos) out += line + "\n";
    return "\n--- " + program + " errors:\n" + (out.size() > 6000 ? "..." + out.substr(out.size() - 6000) : out);
  }
  bool Logged(const std::string& program, const std::string& text, int seconds) {
    return WaitUntil([&] { return Log(program).find(text) != std::string::npos; }, seconds);
  }
  pid_t StartApp(const std::string& name) {
    fs::copy_file("/bin/sleep", FRoot / "apps" / name, fs::copy_options::overwrite_existing);
    FApps.emplace_back();
    pid_t pid = FApps.back().Start({(FRoot / "apps" / name).string(), "600"}, {}, "/dev/null");
    FApps.back().Release();
    return pid;
  }
  void Definition(const std::string& name, const std::string& type, const std::string& unit) {
    pqxx::connection c("dbname=" + FConfigDB);
    pqxx::work tx(c);
    tx.exec_params(
        "INSERT INTO config_dex_summary_definitions (confsum_summary_name, confsum_summary_type, "
        "confsum_summary_entity_type, confsum_summary_entity_name_match, confsum_summary_description, "
        "confsum_summary_frequency_unit, confsum_summary_period_end, confsum_summary_last_summary_time) "
        "VALUES ($1, $2, 'ExeName', '*', $1, $3, '2100-01-01 00:00:00', '2000-01-01 00:00:00')",
        name, type, unit);
    tx.commit();
  }

  std::list<TGatedProcess> FApps;
  lmr::platform::testing::TXvfb FXvfb;
  Display* FDpy = nullptr;
};

TEST_F(RoadE2ETest, AgentEventsReachTheSummariesOnceThroughAnIntakeOutage) {
  // The database service creates both databases; its settings are changed and it is started again.
  TGatedProcess* db = &Start("server", "LmrDBService");
  ASSERT_TRUE(WaitUntil([&] { return Count("true") == 0; }, 90)) << Tail("LmrDBService");
  ASSERT_TRUE(WaitUntil([&] { return !Sql(FConfigDB, "SELECT 1 FROM config_endpoint").empty(); }, 30));
  EXPECT_EQ(Stop(*db), 0) << Tail("LmrDBService");

  const int webPort = FreeLoopbackPort(), hubPort = FreeLoopbackPort();
  const std::string url = "http://127.0.0.1:" + std::to_string(webPort);
  const std::map<std::string, std::string> endpoint = {
      {"LmrWebServiceURL", url},          {"LmrHubDataPort", std::to_string(hubPort)},
      {"LmrHubUploadInterval", "10"},     {"LmrHubUploadFailureRecoveryPeriod", "0"},
      {"IncludeNonBrowserWindowTitle", "True"}, {"LmrUpUIInactiveTimeout", "600"},
  };
  const std::string json = Settings(endpoint);
  for (const char* name : {"WebServiceStagingFileInterval", "DBServiceRollingSummariesLoopDelay",
                           "DBServicePeriodicSummariesLoopDelay"})
    SetServer(name, "1");
  SetServer("DBServiceDebugEnabled", "True");  // errors in its log, for a failure message
  Definition("R", "Rolling", "");
  Definition("D", "Periodic", "day");
  db = &Start("server", "LmrDBService");
  TGatedProcess* web = &Start("server", "LmrWebService");
  ASSERT_TRUE(WaitUntil([&] { return Listening(webPort); }, 60)) << Tail("LmrWebService");

  StartHub(json);
  ASSERT_TRUE(Hub->ListenerActive());

  // The desktop: two programs' windows side by side, the pointer over the editor.
  std::string error;
  ASSERT_TRUE(FXvfb.Start(error)) << error;
  FDpy = XOpenDisplay(FXvfb.Display().c_str());
  ASSERT_NE(FDpy, nullptr);
  TTestWindowManager wm(FDpy);
  const pid_t editorPid = StartApp("editor"), mailerPid = StartApp("mailer");
  const Window editor = wm.CreateWindow(0, 0, editorPid, "Editor", "Report - Editor");
  const Window mailer = wm.CreateWindow(600, 0, mailerPid, "Mailer", "Inbox - Mail");
  wm.MovePointer(200, 200);
  wm.SetCursor(editor, "left_ptr");

  const std::string home = (FRoot / "home").string();
  FPrograms.emplace_back();
  TGatedProcess& agent = FPrograms.back();
  const pid_t agentPid = agent.Start({(FRoot / "agent" / "Lmrup").string()},
                                     {"DISPLAY=" + FXvfb.Display(), "HOME=" + home, "XDG_DATA_HOME=" + home,
                                      "XDG_RUNTIME_DIR=" + (FRoot / "run").string(),
                                      "LMR_COMMON_APPDATA=" + (FRoot / "appdata").string()},
                                     (FRoot / "Lmrup.log").string());
  ASSERT_GT(agentPid, 0);
  // The hub knows the agent's process as alice's, in session 3.
  Processes.FOwners[agentPid] = {"alice", "pc1"};
  Sessions.SetPidSession(agentPid, 3);
  Sessions.AddSession(3, "alice", 1000, platform::SystemClock().NowUtcMs() - 60000);
  agent.Release();
  // Window events count once the agent has its session from the hub and watches the display.
  ASSERT_TRUE(Logged("Lmrup", "WinEvent: FHID", 60)) << Tail("Lmrup");

  struct TExpected {
    std::string Exe, Class, Title;
    double Active, Wait;
  };
  std::vector<TExpected> expected;
  auto t = TSteady::now();
  auto focus = [&](Window w) {
    wm.Activate(w);
    auto now = TSteady::now();
    double held = Seconds(t, now);
    t = now;
    return held;
  };
  // The agent looks up each program's package the first time it sees it (seconds on a busy
  // machine): both programs are seen once before the measured part (times not checked: -1).
  focus(mailer);
  ASSERT_TRUE(Logged("Lmrup", "apps/mailer", 30)) << Tail("Lmrup");
  Pause(1.2);
  focus(editor);
  expected.push_back({"mailer", "Mailer", "Inbox - Mail", -1, -1});
  ASSERT_TRUE(Logged("Lmrup", "apps/editor", 30)) << Tail("Lmrup");
  Pause(1.2);
  focus(mailer);
  expected.push_back({"editor", "Editor", "Report - Editor", -1, -1});
  // Before the outage: mailer, editor with a busy cursor for two seconds, mailer renamed.
  Pause(1.5);
  expected.push_back({"mailer", "Mailer", "Inbox - Mail", focus(editor), 0});
  Pause(1.5);
  wm.SetCursor(editor, "watch");
  auto busyOn = TSteady::now();
  Pause(2.0);
  wm.SetCursor(editor, "left_ptr");
  double busy = Seconds(busyOn, TSteady::now());
  Pause(1.5);
  expected.push_back({"editor", "Editor", "Report - Editor", focus(mailer), busy});
  Pause(1.5);
  wm.UserInput();
  wm.SetTitle(mailer, "Inbox (1) - Mail");
  expected.push_back({"mailer", "Mailer", "Inbox - Mail", focus(mailer), 0});
  Pause(1.5);
  expected.push_back({"mailer", "Mailer", "Inbox (1) - Mail", focus(editor), 0});
  ASSERT_TRUE(WaitUntil([&] { return Count("lfue_event_type = 'ActiveTime'") == 6; }, 60))
      << Tail("Lmrup") << Tail("LmrWebService") << Tail("LmrDBService");

  // The intake service stops; the hub keeps what arrives meanwhile and fails at least one upload.
  EXPECT_EQ(Stop(*web), 0) << Tail("LmrWebService");
  Pause(1.5);
  expected.push_back({"editor", "Editor", "Report - Editor", focus(mailer), 0});
  Pause(1.5);
  expected.push_back({"mailer", "Mailer", "Inbox (1) - Mail", focus(editor), 0});
  Pause(1.5);
  expected.push_back({"editor", "Editor", "Report - Editor", focus(mailer), 0});
  ASSERT_TRUE(WaitUntil([&] { return Trace.Contains("Cannot transfer data"); }, 60)) << TraceText();
  EXPECT_EQ(Count("lfue_event_type = 'ActiveTime'"), 6);

  web = &Start("server", "LmrWebService");
  ASSERT_TRUE(WaitUntil([&] { return Listening(webPort); }, 60)) << Tail("LmrWebService");
  // The hub sends its kept files again along with new uploads, a minute after the failed try:
  // the user works on for a while, a focus change every four seconds.
  const auto activeCount = [&] { return static_cast<size_t>(Count("lfue_event_type = 'ActiveTime'")); };
  bool onMailer = true;
  for (const auto end = TSteady::now() + std::chrono::seconds(80); TSteady::now() < end; onMailer = !onMailer) {
    Pause(4);
    if (onMailer) expected.push_back({"mailer", "Mailer", "Inbox (1) - Mail", focus(editor), 0});
    else expected.push_back({"editor", "Editor", "Report - Editor", focus(mailer), 0});
  }
  EXPECT_TRUE(WaitUntil([&] { return activeCount() == expected.size(); }, 60)) << TraceText();
  // Two more upload intervals: a repeated upload would show up in this time.
  EXPECT_FALSE(WaitUntil([&] { return activeCount() > expected.size(); }, 20));
  // Nothing is left to send again: the delivered files are gone from the retry folder.
  const fs::path retry = Hub->State().RetryFolder;
  EXPECT_TRUE(WaitUntil([&] { return fs::is_empty(retry); }, 30)) << retry;

  pqxx::result rows = Sql(FLogDB,
                          "SELECT lfue_exe_name, lfue_window_class, lfue_window_title, lfue_active_time, "
                          "coalesce(lfue_cursor_wait_time, 0), lfue_exe_pid FROM log_dex_events "
                          "WHERE lfue_event_type = 'ActiveTime' ORDER BY lfue_epoch_timestamp");
  ASSERT_EQ(rows.size(), expected.size());
  EXPECT_EQ(Count("lfue_event_type = 'ActiveTime' AND lfue_epoch_timestamp IN (SELECT lfue_epoch_timestamp FROM "
                  "log_dex_events GROUP BY 1 HAVING count(*) > 1)"),
            0);
  std::map<std::string, std::pair<double, int>> perExe;  // total active time, events
  std::map<std::string, double> waitPerExe;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i + 1));
    const auto& e = expected[i];
    EXPECT_EQ(rows[i][0].as<std::string>(), e.Exe);
    EXPECT_EQ(rows[i][1].as<std::string>(), e.Class);
    EXPECT_EQ(rows[i][2].as<std::string>(), e.Title);
    if (e.Active >= 0) {
      EXPECT_NEAR(rows[i][3].as<double>(), e.Active, 0.5);
      EXPECT_NEAR(rows[i][4].as<double>(), e.Wait, 0.5);
    }
    EXPECT_EQ(rows[i][5].as<int>(), e.Exe == "editor" ? editorPid : mailerPid);
    perExe[e.Exe].first += rows[i][3].as<double>();
    perExe[e.Exe].second += 1;
    waitPerExe[e.Exe] += rows[i][4].as<double>();
  }

  // Both summaries hold each stored event once, with its stored values.
  auto summaries = [&](const std::string& type) {
    std::map<std::string, std::pair<double, int>> out;
    for (const auto& r : Sql(FLogDB, "SELECT sument_entity_name, sument_uat_total, sument_uat_count "
                                     "FROM summary_dex_metrics WHERE sument_summary_type = '" + type +
                                         "' AND sument_entity_name IN ('editor', 'mailer')"))
      out[r[0].as<std::string>()] = {r[1].as<double>(), r[2].as<int>()};
    return out;
  };
  auto counts = [](const std::map<std::string, std::pair<double, int>>& m) {
    std::map<std::string, int> out;
    for (const auto& [k, v] : m) out[k] = v.second;
    return out;
  };
  std::map<std::string, int> expectedCounts;
  for (const auto& e : expected) ++expectedCounts[e.Exe];
  auto describe = [&](const std::map<std::string, int>& m) {
    std::string out;
    for (const auto& [k, v] : m) out += k + "=" + std::to_string(v) + " ";
    return out;
  };
  ASSERT_TRUE(WaitUntil([&] { return counts(summaries("Rolling")) == expectedCounts &&
                                     counts(summaries("Periodic")) == expectedCounts; },
                        30))
      << "expected " << describe(expectedCounts) << "rolling " << describe(counts(summaries("Rolling")))
      << "periodic " << describe(counts(summaries("Periodic"))) << Errors("LmrDBService") << Tail("LmrDBService");
  for (const char* type : {"Rolling", "Periodic"}) {
    SCOPED_TRACE(type);
    auto got = summaries(type);
    for (const auto& [exe, stored] : perExe) {
      EXPECT_NEAR(got[exe].first, stored.first, 1e-4) << exe;
      EXPECT_EQ(got[exe].second, stored.second) << exe;
    }
    const auto cwt = Sql(FLogDB, "SELECT coalesce(sum(sument_cwt_total), 0) FROM summary_dex_metrics WHERE "
                                 "sument_summary_type = '" + std::string(type) + "' AND sument_entity_name = 'editor'");
    EXPECT_NEAR(cwt[0][0].as<double>(), waitPerExe["editor"], 1e-4);
  }
  EXPECT_EQ(Stop(*db), 0) << Tail("LmrDBService");
}

}  // namespace
