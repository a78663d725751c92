// LmrWebService and LmrDBService as processes against real faults: PostgreSQL restarted under them
// (pg_ctl restart -m fast and -m immediate, on a cluster of the test's own), the same upload posted
// again (also across an intake restart), LmrDBService killed (kill -9) between a staging file's
// commit and its removal, and endpoint texts longer than 255 characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "LmrDateConvLib.h"
#include "LmrEvent.h"
#include "ServerInstall.h"

using namespace lmr;
using namespace lmr::e2e;
namespace fs = std::filesystem;

namespace {

// Output of a command (fixed arguments, each quoted); "FAILED: " + output when it fails.
std::string RunCommand(const std::vector<std::string>& args) {
  std::string command;
  for (const auto& a : args) command += "'" + a + "' ";
  std::string out;
  if (FILE* p = ::popen((command + "2>&1").c_str(), "r")) {
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (::pclose(p) != 0) out = "FAILED: " + out;
  }
  return out;
}

// A process stopped by a signal (state T in /proc/<pid>/stat).
bool Stopped(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

class DatabaseFaultsE2ETest : public TServerProgramsTest {
protected:
  void SetUp() override { SetUpPrograms("faults", {"LmrDBService", "LmrWebService"}); }
  void TearDown() override {
    StopPrograms();
    FInstall.DropDatabases();
    if (!FCluster.empty()) RunCommand({"bash", PgScript(), "stop", FCluster});
    if (!HasFailure()) RemoveFiles();
  }

  static std::string PgScript() { return std::string(LMR_SOURCE_DIR) + "/scripts/pg-throwaway.sh"; }
  // A cluster of this test's own, so that restarting it touches no other test.
  void OwnCluster() {
    FCluster = (fs::temp_directory_path() / ("lmr_pg_" + FInstall.Root.filename().string())).string();
    const std::string out = RunCommand({"bash", PgScript(), "start", FCluster});
    ASSERT_EQ(out.rfind("export ", 0), 0u) << out;
    // "export PGHOST=... PGPORT=... ..."
    size_t pos = 7;
    while (pos < out.size()) {
      size_t end = out.find_first_of(" \n", pos);
      if (end == std::string::npos) end = out.size();
      const std::string pair = out.substr(pos, end - pos);
      const size_t eq = pair.find('=');
      if (eq != std::string::npos) ::setenv(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str(), 1);
      pos = end + 1;
    }
  }
  void RestartCluster(const char* mode) {
    const std::string pgctl = RunCommand({"bash", "-c", "ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1"});
    // The server's output goes to the log file: left on pg_ctl's output it would hold the pipe open.
    std::vector<std::string> cmd = {pgctl.substr(0, pgctl.find('\n')) + "/pg_ctl", "-D", FCluster + "/data",
                                    "-l", FCluster + "/server.log", "-m", mode, "-w", "-t", "60", "restart"};
    if (::getuid() == 0) cmd.insert(cmd.begin(), {"runuser", "-u", "postgres", "--"});
    const std::string out = RunCommand(cmd);
    ASSERT_EQ(out.find("FAILED"), std::string::npos) << out;
  }

  int64_t Count(const std::string& db, const std::string& sql) { return Sql(db, sql)[0][0].as<int64_t>(); }

  // The database service creates both databases; the intake answers on a free port.
  void StartServer(bool fastCycles) {
    FDBService = Start("LmrDBService");
    ASSERT_TRUE(WaitUntil([&] { return Count(FInstall.LogDB, "SELECT count(*) FROM log_dex_events") == 0; }, 60))
        << Log("LmrDBService");
    ASSERT_TRUE(WaitUntil([&] { return !Sql(FInstall.ConfigDB, "SELECT 1 FROM config_endpoint").empty(); }, 30));
    FPort = FreeLoopbackPort();
    Sql(FInstall.ConfigDB, "UPDATE config_endpoint SET configep_prop_value = 'http://127.0.0.1:" +
                               std::to_string(FPort) + "' WHERE configep_prop_name = 'LmrWebServiceURL'");
    Property("WebServiceStagingFileInterval", "1");
    if (fastCycles) {
      Property("DBServiceRollingSummariesLoopDelay", "1");
      Property("DBServicePeriodicSummariesLoopDelay", "1");
      Property("DBServiceDebugEnabled", "True");
      for (const char* d : {"('R', 'Rolling', '')", "('H', 'Periodic', 'hour')"})
        Sql(FInstall.ConfigDB,
            std::string("INSERT INTO config_dex_summary_definitions (confsum_summary_name, confsum_summary_type, "
                        "confsum_summary_frequency_unit, confsum_summary_entity_type, "
                        "confsum_summary_entity_name_match, confsum_summary_period_end, confsum_summary_last_summary_time) "
                        "SELECT n, t, u, 'ComputerName', '*', '2100-01-01', '2000-01-01' FROM (VALUES ") +
                d + ") AS v(n, t, u)");
      // Settings and definitions are read at start: the service starts again with them.
      ASSERT_EQ(Stop(FDBService), 0);
      FDBService = Start("LmrDBService");
    }
    FWebService = Start("LmrWebService");
    ASSERT_TRUE(WaitUntil([&] { return Post(Event(0, "warm-up"), "DataOutput-warm-up.json") == 200; }, 60))
        << Log("LmrWebService");
  }
  void Property(const std::string& name, const std::string& value) {
    Sql(FInstall.ConfigDB, "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '" + value +
                               "' WHERE configsvr_prop_name = '" + name + "'");
  }

  static std::string Event(int n, const std::string& computer, const std::function<void(TLmrEvent&)>& tweak = {}) {
    TLmrEvent e;
    e.FEventType = "ActiveTime";
    e.FEpochTimestamp = 1700000000000LL + n;
    e.FEventTime = NowUTCDateTime() - 60.0 / 86400.0;
    e.FLocalEventTime = e.FEventTime;
    e.FComputerName = computer;
    e.FUsername = "anna";
    e.FExeName = "excel.exe";
    e.FActiveTime = 2;
    if (tweak) tweak(e);
    return e.ToJSON();
  }
  int Post(const std::string& body, const std::string& file,
           std::vector<std::pair<std::string, std::string>> query = {}) {
    platform::THttpClientRequest r;
    r.Method = "POST";
    r.Url = "http://127.0.0.1:" + std::to_string(FPort) + "/";
    query.insert(query.begin(), {"LmrDataFile", file});
    r.Query = query;
    r.Body = body;
    return platform::HttpRequest(r).Status;
  }
  // Posts events n = from .. to-1 of computer "pc1"; every one must be answered "OK".
  void PostEvents(int from, int to) {
    for (int n = from; n < to; ++n)
      ASSERT_EQ(Post(Event(n, "pc1"), "DataOutput-" + std::to_string(n) + ".json"), 200) << Log("LmrWebService");
  }
  // Events of pc1 stored once each and counted once in both summaries.
  void ExpectStoredAndSummarisedOnce(int events) {
    const std::string& log = FInstall.LogDB;
    ASSERT_TRUE(WaitUntil(
        [&] {
          return Count(log, "SELECT count(*) FROM log_dex_events WHERE lfue_computer_name = 'pc1'") == events &&
                 Count(log, "SELECT coalesce(sum(sument_uat_count), 0) FROM summary_dex_metrics WHERE "
                            "sument_entity_name = 'pc1'") == 2 * events;
        },
        90))
        << Log("LmrDBService");
    EXPECT_EQ(Count(log, "SELECT count(DISTINCT lfue_epoch_timestamp) FROM log_dex_events WHERE lfue_computer_name = "
                         "'pc1'"),
              events);
    EXPECT_EQ(Count(log, "SELECT sum(sument_uat_count) FROM summary_dex_metrics WHERE sument_summary_type = "
                         "'Rolling' AND sument_entity_name = 'pc1'"),
              events);
  }
  // The one-shot requests are read afresh and cleared by the alert, report and e-mail threads: they
  // are cleared only by a thread that works on a live connection.
  void ExpectAlertReportAndEmailThreadsAnswer() {
    const char* flags[] = {"DBServiceRecalcAlerts", "DBServiceRecreateReports", "DBServiceResendEmails"};
    const std::string now = "2100-01-01 00:00:00";  // nothing to recalculate
    for (const char* f : flags) {
      Property(std::string(f) + "StartDate", now);
      Property(f, "True");
    }
    for (const char* f : flags)
      EXPECT_TRUE(WaitUntil(
          [&] {
            return Sql(FInstall.ConfigDB, std::string("SELECT lower(configsvr_prop_value) FROM config_server WHERE "
                                                      "configsvr_prop_name = '") +
                                              f + "'")[0][0]
                       .as<std::string>() == "false";
          },
          40))
          << f << "\n"
          << Log("LmrDBService");
  }

  std::string FCluster;
  pid_t FDBService = 0, FWebService = 0;
  int FPort = 0;
};

TEST_F(DatabaseFaultsE2ETest, EveryWorkerCarriesOnThroughFastAndImmediateRestarts) {
  OwnCluster();
  ASSERT_FALSE(HasFatalFailure());
  StartServer(true);
  ASSERT_FALSE(HasFatalFailure());
  PostEvents(1, 21);
  ExpectStoredAndSummarisedOnce(20);
  ExpectAlertReportAndEmailThreadsAnswer();

  int posted = 21;
  for (const char* mode : {"fast", "immediate"}) {
    SCOPED_TRACE(mode);
    PostEvents(posted, posted + 10);  // uploads before, during and after the restart
    std::thread uploads([&, from = posted + 10] { PostEvents(from, from + 20); });
    RestartCluster(mode);
    uploads.join();
    posted += 30;
    PostEvents(posted, posted + 10);
    posted += 10;
    // The intake's own log connection: a configuration change is stored.
    const std::string change = Event(0, std::string("cfg-") + mode, [](TLmrEvent& e) {
      e.FEventType = "ConfigChange";
      e.FHardwareConfigHash = "h1";
      e.FHardwareConfigDiffs = "Computer_Model=X";
    });
    EXPECT_EQ(Post(change, std::string("DataOutput-cfg-") + mode + ".json"), 200) << Log("LmrWebService");
    EXPECT_EQ(Count(FInstall.LogDB, std::string("SELECT count(*) FROM log_computer_config_changes WHERE "
                                                 "conflog_computer_name = 'cfg-") +
                                        mode + "'"),
              1);
    ExpectStoredAndSummarisedOnce(posted - 1);
    ExpectAlertReportAndEmailThreadsAnswer();
  }
  // Both services stop on request, within the unit's time-out, without a restart in between.
  EXPECT_EQ(Stop(FWebService), 0);
  EXPECT_EQ(Stop(FDBService), 0);
}

TEST_F(DatabaseFaultsE2ETest, RepeatedUploadsAreStoredOnceAndLongTextsWhole) {
  StartServer(false);
  ASSERT_FALSE(HasFatalFailure());
  const std::string body = Event(1, "pc1");
  EXPECT_EQ(Post(body, "DataOutput-1.json"), 200);
  EXPECT_EQ(Post(body, "DataOutput-1.json"), 200);  // the answer was lost: sent again
  // One request names three data files: its one event is stored once.
  EXPECT_EQ(Post(Event(2, "pc1"), "DataOutput-2.json", {{"LmrDataFile", "DataOutput-2.json"},
                                                        {"LmrDataFile", "DataOutput-3.json"}}),
            200);
  // Endpoint texts past 255 characters.
  const std::string t300(300, 'l');  // (the intake keeps these names in lower case)
  EXPECT_EQ(Post(Event(3, t300,
                       [&](TLmrEvent& e) {
                         e.FUserGroups = t300;
                         e.FExePath = "/opt/" + t300;
                         e.FExeName = t300 + ".exe";
                         e.FWindowClass = t300;
                       }),
                 "DataOutput-4.json"),
            200);
  // The intake starts again: the same upload is still known.
  ASSERT_EQ(Stop(FWebService), 0);
  FWebService = Start("LmrWebService");
  ASSERT_TRUE(WaitUntil([&] { return Post(body, "DataOutput-1.json") == 200; }, 60)) << Log("LmrWebService");

  ASSERT_TRUE(WaitUntil([&] { return Count(FInstall.LogDB, "SELECT count(*) FROM log_dex_events") >= 4; }, 60))
      << Log("LmrDBService");
  // Everything handed over is loaded before the counts are taken.
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const auto& e : fs::directory_iterator(FInstall.Root / "appdata" / "Lumarel" / "LmrData"))
          if (e.path().filename().string().rfind("LmrEventsStagingFile.csv_", 0) == 0 &&
              e.path().filename().string().find("_ready") != std::string::npos)
            return false;
        return true;
      },
      30));
  EXPECT_EQ(Count(FInstall.LogDB, "SELECT count(*) FROM log_dex_events WHERE lfue_epoch_timestamp = 1700000000001"), 1);
  EXPECT_EQ(Count(FInstall.LogDB, "SELECT count(*) FROM log_dex_events WHERE lfue_epoch_timestamp = 1700000000002"), 1);
  pqxx::result r = Sql(FInstall.LogDB,
                       "SELECT lfue_computer_name, lfue_user_groups, lfue_exe_path, lfue_exe_name, lfue_window_class "
                       "FROM log_dex_events WHERE lfue_epoch_timestamp = 1700000000003");
  ASSERT_EQ(r.size(), 1u) << Log("LmrDBService");
  EXPECT_EQ(r[0][0].as<std::string>(), t300);
  EXPECT_EQ(r[0][1].as<std::string>(), t300);
  EXPECT_EQ(r[0][2].as<std::string>(), "/opt/" + t300);
  EXPECT_EQ(r[0][3].as<std::string>(), t300 + ".exe");
  EXPECT_EQ(r[0][4].as<std::string>(), t300);
  EXPECT_EQ(Stop(FWebService), 0);
  EXPECT_EQ(Stop(FDBService), 0);
}

TEST_F(DatabaseFaultsE2ETest, LoaderKilledBetweenCommitAndRemovalLoadsNothingTwice) {
  ::setenv("LMR_FAULT_POINT", "StagingFileCommitted", 1);
  StartServer(false);
  ::unsetenv("LMR_FAULT_POINT");
  ASSERT_FALSE(HasFatalFailure());
  // The warm-up event's file is committed and the service stops itself before removing it.
  ASSERT_TRUE(WaitUntil([&] { return Stopped(FDBService); }, 60)) << Log("LmrDBService");
  EXPECT_EQ(Count(FInstall.LogDB, "SELECT count(*) FROM log_dex_events"), 1);
  Stop(FDBService, SIGKILL);
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(FInstall.Root / "appdata" / "Lumarel" / "LmrData"))
    if (e.path().filename().string().find("_ready") != std::string::npos) left.push_back(e.path());
  ASSERT_EQ(left.size(), 1u);

  FDBService = Start("LmrDBService");
  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(left[0]); }, 60)) << Log("LmrDBService");
  EXPECT_EQ(Count(FInstall.LogDB, "SELECT count(*) FROM log_dex_events"), 1);
  EXPECT_EQ(Stop(FDBService), 0);
}

}  // namespace
