#include <gtest/gtest.h>

#include "DBRoutinesLib.h"
#include "FakeTimeZone.h"
#include "LmrDateConvLib.h"
#include "TimeZone.h"
#include "WorkbenchAppModule.h"
#include "WorkbenchTestDB.h"

using namespace lmr;
using nlohmann::json;

namespace {

// A zone one hour ahead of UTC all year.

// The server's "now": 17 Dec 2026 12:00 UTC.
const char* const kSeed = R"SQL(
INSERT INTO summary_dex_metrics (sument_summary_type, sument_summary_frequency, sument_entity_type, sument_entity_name,
  sument_bucket_name, sument_time_period_start, sument_time_period_end, sument_uat_total, sument_uat_count,
  sument_uwt_total, sument_uwt_count) VALUES
 ('Rolling', '', 'UserSession|*', 'WS01#alice#1', 'r1', '2026-12-17 11:00', '2026-12-17 11:55', 100, 4, 4.99, 4),
 ('Rolling', '', 'UserSession|*', 'WS01#bob#2', 'r2', '2026-12-17 11:00', '2026-12-17 11:55', 100, 4, 5.0, 4),
 ('Rolling', '', 'UserSession|*', 'WS02#carol#3', 'r3', '2026-12-17 11:00', '2026-12-17 11:55', 100, 4, 5.01, 4),
 ('Rolling', '', 'UserSession|*', 'WS02#dave#4', 'r4', '2026-12-17 11:00', '2026-12-17 11:55', 100, 4, 10.0, 4),
 ('Rolling', '', 'UserSession|*', 'nohash', 'r5', '2026-12-17 11:00', '2026-12-17 11:55', 100, 4, 10.01, 4),
 ('Rolling', '', 'UserSession|*', 'WS03#old#6', 'r6', '2026-12-17 09:00', '2026-12-17 10:00', 100, 4, 50, 4),
 ('Rolling', '', 'All|*', 'All', 'r7', '2026-12-16 12:00', '2026-12-17 11:55', 1000000, 100, 90061.4, 10),
 ('Rolling', '', 'ExeName|*', 'chrome.exe', 'r8', '2026-12-17 11:00', '2026-12-17 11:55', 7200, 3, 72, 3),
 ('Rolling', '', 'ExeName|*', 'excel.exe', 'r9', '2026-12-17 11:00', '2026-12-17 11:55', 36000, 3, 3600, 3),
 ('Rolling', '', 'ExeName|*', 'Notepad.exe', 'r10', '2026-12-17 11:00', '2026-12-17 11:55', 3600, 3, 720, 3),
 ('Rolling', '', 'ComputerName|*', 'WS01', 'r11', '2026-12-17 11:00', '2026-12-17 11:55', 100, 1, 12, 1),
 ('Rolling', '', 'ComputerName|*', 'WS02', 'r12', '2026-12-17 11:00', '2026-12-17 11:55', 100, 1, 3, 1),
 ('Periodic', 'day', 'All|*', 'All', 'p0', '2026-09-07 00:00', '2026-09-08 00:00', 100, 1, 50, 1),
 ('Periodic', 'day', 'All|*', 'All', 'p1', '2026-12-13 00:00', '2026-12-14 00:00', 100, 1, 2, 1),
 ('Periodic', 'day', 'All|*', 'All', 'p2', '2026-12-14 00:00', '2026-12-15 00:00', 100, 1, 4, 1),
 ('Periodic', 'day', 'All|*', 'All', 'p3', '2026-12-15 00:00', '2026-12-16 00:00', 100, 1, 6, 1),
 ('Periodic', 'hour', 'All|*', 'All', 'p4', '2026-12-15 00:00', '2026-12-15 01:00', 100, 1, 6, 1),
 ('Periodic', 'day', 'ExeName|*', 'chrome.exe', 'p5', '2026-12-15 00:00', '2026-12-16 00:00', 100, 1, 1, 1),
 ('Periodic', 'day', 'ExeName|*', 'excel.exe', 'p6', '2026-12-15 00:00', '2026-12-16 00:00', 100, 1, 1, 1);
INSERT INTO log_dex_events (lfue_event_type, lfue_event_time, lfue_computer_domain_name, lfue_computer_name,
  lfue_user_domain_name, lfue_username, lfue_Lmr_user_session_id, lfue_exe_name, lfue_url_root) VALUES
 ('ActiveTime', '2026-12-16 11:00:00', 'D', 'WS01', 'D', 'alice', 'WS01#alice#1', 'chrome.exe', 'https://a'),
 ('ActiveTime', '2026-12-16 20:30:00', 'D', 'WS02', 'D', 'bob', 'WS02#bob#2', 'excel.exe', NULL),
 ('ActiveTime', '2026-12-16 23:00:00', 'D', 'WS02', 'D', 'bob', 'WS02#bob#2', 'excel.exe', NULL);
INSERT INTO log_dex_alerts (uxalog_alert_name, uxalog_alert_timestamp) VALUES
 ('old', '2026-11-01 00:00'), ('new', '2026-12-17 10:00');
INSERT INTO log_dex_reports (DXRlog_report_name, DXRlog_report_timestamp) VALUES ('old', '2026-11-01 00:00');
INSERT INTO log_computer_config_index (confxlog_config_hash, confxlog_config_type) VALUES
 ('h1', 'HW'), ('h2', 'HW'), ('s1', 'SW');
)SQL";

class DashboardsTest : public webtest::TWebServerDBTest {
protected:
  void SetUp() override {
    TWorkbenchDBTest::SetUp();
    if (IsSkipped()) return;
    FClock.Set(DateTimeToEpochMilli(EncodeDateTime(2026, 12, 17, 12, 0, 0)));
    SetDateConvSources(&FClock, &FZone);
  }
  void TearDown() override {
    FServer.reset();
    SetDateConvSources(nullptr, nullptr);
    TWebServerDBTest::TearDown();
  }
  // Starts the server and logs a browser on.
  void Start() { ASSERT_NO_FATAL_FAILURE(StartAndLogOn(ServerSettings(), RegisterWorkbenchFrame)); }
  json Get(const std::string& page) { return FBrowser->GetJson("/api/page/" + page); }
  json Post(const std::string& path, const json& body = json::object()) {
    auto r = FBrowser->Post("/api/page/" + path, body);
    FLastStatus = r.Status;
    return json::parse(r.Body);
  }
  static std::vector<std::string> Column(const json& grid, const std::string& field) {
    std::vector<std::string> v;
    for (const auto& r : grid["rows"]) v.push_back(r["cells"][field]);
    return v;
  }

  platform::testing::TFakeTimeZone FZone{3600};
  int FLastStatus = 0;
};

json Stat(const json& model, int grid, int row) { return model["grids"][grid]["rows"][row]; }

}  // namespace

TEST_F(DashboardsTest, EmptyDatabaseShowsZeros) {
  Start();
  const json m = Get("tabLmrOverviewDashboard");
  ASSERT_EQ(m["grids"].size(), 2u);
  EXPECT_EQ(m["grids"][0]["columns"], json::array({"Key Stat Name", "Value"}));
  EXPECT_EQ(Stat(m, 0, 0), (json{{"name", "First Event Time"}, {"value", "17-Dec-26 13:00"}}));  // local now
  EXPECT_EQ(Stat(m, 0, 1)["value"], "17-Dec-26 13:00");
  EXPECT_EQ(Stat(m, 0, 2)["value"], "0 days 0 hours 0 mins 0 secs");
  EXPECT_EQ(Stat(m, 0, 2)["colors"]["background"], "#006400");
  EXPECT_EQ(Stat(m, 0, 3)["value"], "0");
  EXPECT_EQ(Stat(m, 0, 4)["value"], "0.0");
  EXPECT_EQ(Stat(m, 0, 5)["value"], "0.0 secs");
  EXPECT_EQ(Stat(m, 0, 6)["value"], "0 days 0 hours 0 mins 0 secs");
  EXPECT_EQ(Stat(m, 0, 7)["value"], "0.00");
  for (int r = 0; r < 8; ++r) EXPECT_EQ(Stat(m, 1, r)["value"], "0") << r;
  EXPECT_EQ(m["dtpPurgeAlerts"], "2026-11-17T12:00:00");

  const json p = Get("tabDEXPlotsAndTrendsDashboard");
  EXPECT_EQ(p["chart"]["bars"].size(), 0u);
  EXPECT_EQ(p["chart"]["title"][1], "DXR trend remains constant over the plot period (slope =     0.00).  ");
  EXPECT_EQ(p["entityType"], "");
  EXPECT_EQ(p["frequency"], "day");

  const json s = Get("tabRollingUserSessionVsDXR");
  EXPECT_EQ(s["edREDCount"], "0");
  EXPECT_EQ(s["edGREENCount"], "0");
  EXPECT_EQ(s["pie"]["data"], json::array({0, 0, 0}));
  EXPECT_EQ(Get("tabActiveDesktopAndWebAppInventories")["grid"]["rows"].size(), 0u);
  auto dl = FBrowser->Get("/api/page/tabActiveDesktopAndWebAppInventories/ExportActiveInventoryToExcel");
  EXPECT_EQ(dl.Status, 200);
  EXPECT_EQ(dl.Body.substr(0, 2), "PK");
}

TEST_F(DashboardsTest, OverviewFiguresColoursAndPurges) {
  LogSql(kSeed);
  ConfigValue("UPDATE config_server SET configsvr_prop_value = '40' WHERE configsvr_prop_name = "
              "'ConsequentialCostRatePerHour' RETURNING 1");
  ConfigValue("UPDATE config_server SET configsvr_prop_value = '$' WHERE configsvr_prop_name = "
              "'ConsequentialCostMonetarySymbol' RETURNING 1");
  Start();
  const json m = Get("tabLmrOverviewDashboard");
  EXPECT_EQ(Stat(m, 0, 0)["value"], "16-Dec-26 11:00");
  EXPECT_EQ(Stat(m, 0, 1)["value"], "16-Dec-26 23:00");
  EXPECT_EQ(Stat(m, 0, 2)["value"], "0 days 13 hours 0 mins 0 secs");
  EXPECT_EQ(Stat(m, 0, 2)["colors"], (json{{"color", "#FFFFFF"}, {"background", "#FF8C00"}}));
  EXPECT_EQ(Stat(m, 0, 3)["value"], "3");
  EXPECT_EQ(Stat(m, 0, 4)["value"], "9.0");
  EXPECT_EQ(Stat(m, 0, 4)["colors"]["background"], "#FF8C00");
  EXPECT_EQ(Stat(m, 0, 5)["value"], "9006.1 secs");
  EXPECT_EQ(Stat(m, 0, 6)["value"], "1 days 1 hours 1 mins 1 secs");
  EXPECT_EQ(Stat(m, 0, 7)["value"], "$1000.68");
  const char* counts[] = {"2", "2", "2", "2", "2", "1", "2", "1"};
  for (int r = 0; r < 8; ++r) EXPECT_EQ(Stat(m, 1, r)["value"], counts[r]) << Stat(m, 1, r)["name"];
  EXPECT_EQ(Stat(m, 1, 5)["name"], "No of Distinct Web Apps (URL Roots)");

  // A last event 25 hours ago.
  LogSql("DELETE FROM log_dex_events WHERE lfue_event_time > '2026-12-16 11:00'");
  const json m2 = Post("tabLmrOverviewDashboard/RefreshDashboard");
  EXPECT_EQ(Stat(m2, 0, 2)["value"], "1 days 1 hours 0 mins 0 secs");
  EXPECT_EQ(Stat(m2, 0, 2)["colors"]["background"], "#8B0000");

  // Purges ask first; only the confirmed request deletes.
  json q = Post("tabLmrOverviewDashboard/PurgeAlerts", {{"purgeTo", "2026-11-17T12:00:00"}});
  EXPECT_EQ(q["question"], "Really purge alerts to 17/11/2026 12:00:00?");
  EXPECT_EQ(LogValue("SELECT count(*) FROM log_dex_alerts"), "2");
  EXPECT_EQ(Post("tabLmrOverviewDashboard/PurgeAlerts", {{"purgeTo", "2026-11-17T12:00:00"}, {"confirmed", true}})["ok"],
            true);
  EXPECT_EQ(LogValue("SELECT string_agg(uxalog_alert_name, ',') FROM log_dex_alerts"), "new");
  q = Post("tabLmrOverviewDashboard/PurgeReports", {{"purgeTo", "2026-11-17T12:00"}});
  EXPECT_EQ(q["question"], "Really purge reports to 17/11/2026 12:00:00?");
  Post("tabLmrOverviewDashboard/PurgeReports", {{"purgeTo", "2026-11-17T12:00:00"}, {"confirmed", true}});
  EXPECT_EQ(LogValue("SELECT count(*) FROM log_dex_reports"), "0");
  Post("tabLmrOverviewDashboard/PurgeReports", {{"purgeTo", "'; DROP TABLE log_dex_events; --"}, {"confirmed", true}});
  EXPECT_EQ(FLastStatus, 400);
  EXPECT_EQ(LogValue("SELECT count(*) FROM log_dex_events"), "1");
}

// The plots' lists are what SELECT DISTINCT ... ORDER BY over the periodic summaries gives, with
// repeats, NULLs, case and spacing that sort apart, and values only the rolling summaries have.
TEST_F(DashboardsTest, PlotListsAreTheDistinctValuesOfThePeriodicSummaries) {
  LogSql(R"SQL(
INSERT INTO summary_dex_metrics (sument_summary_type, sument_summary_frequency, sument_entity_type,
  sument_entity_name, sument_bucket_name)
SELECT CASE WHEN g % 7 = 0 THEN 'Rolling' ELSE 'Periodic' END, (ARRAY['hour', 'day', NULL, 'Day', 'week'])[1 + g % 5],
  (ARRAY['ExeName|*', 'exeName|*', NULL, 'All|*', 'URLRoot|*', 'Zeta|*'])[1 + g % 6],
  (ARRAY['b', 'B', 'a ', 'a', NULL, '', 'ä', 'z1', 'z10', 'z2'])[1 + g % 10], 'b' || g
FROM generate_series(1, 300) g;
INSERT INTO summary_dex_metrics (sument_summary_type, sument_summary_frequency, sument_entity_type,
  sument_entity_name, sument_bucket_name) VALUES ('Rolling', 'minute', 'OnlyRolling|*', 'zz', 'r1'),
  ('Rolling', 'minute', 'ExeName|*', 'only-rolling', 'r2');
)SQL");
  Start();
  auto distinct = [&](const std::string& column, const std::string& where) {
    pqxx::connection c("dbname=" + FLogDB);
    pqxx::work tx(c);
    json out = json::array();
    for (const auto& row : tx.exec("SELECT DISTINCT " + column + " FROM view_summary_dex_metrics where " + where +
                                   " order by " + column + " asc"))
      out.push_back(row[0].is_null() ? "" : row[0].c_str());
    return out;
  };
  const json p = Get("tabDEXPlotsAndTrendsDashboard");
  const json types = distinct("sument_entity_type", "sument_summary_type = 'Periodic'");
  ASSERT_EQ(types.size(), 6u);
  EXPECT_EQ(p["entityTypes"], types);
  EXPECT_EQ(p["frequencies"], distinct("sument_summary_frequency", "sument_summary_type = 'Periodic'"));
  for (const auto& type : types) {
    if (type == "") continue;
    const json names = distinct("sument_entity_name", "sument_summary_type = 'Periodic' and sument_entity_type = '" +
                                                          type.get<std::string>() + "'");
    ASSERT_GE(names.size(), 5u) << type;
    EXPECT_EQ(Post("tabDEXPlotsAndTrendsDashboard/EntityTypeChanged", {{"entityType", type}})["entityNames"], names)
        << type;
  }
}

TEST_F(DashboardsTest, PlotsAndTrends) {
  LogSql(kSeed);
  Start();
  json p = Get("tabDEXPlotsAndTrendsDashboard");
  EXPECT_EQ(p["entityTypes"], json::array({"All|*", "ExeName|*"}));
  EXPECT_EQ(p["entityType"], "All|*");
  EXPECT_EQ(p["entityName"], "All");
  EXPECT_EQ(p["frequencies"], json::array({"day", "hour"}));
  EXPECT_EQ(p["metrics"], json::array({"DXR", "UserWaitTime", "ConsequentialCost"}));
  EXPECT_EQ(p["refreshIntervalMs"], 60000);
  const json& c = p["chart"];
  EXPECT_EQ(c["labels"], json::array({"14-Dec-26 00:00", "15-Dec-26 00:00", "16-Dec-26 00:00"}));
  EXPECT_EQ(c["bars"], json::array({2.0, 4.0, 6.0}));
  EXPECT_EQ(c["trend"], json::array({2.0, 4.0, 6.0}));
  EXPECT_EQ(c["title"][0], "Periodic Plot of DXR (Digital Experience Rating) filtered by: \"All|*\"/\"All\". ");
  EXPECT_EQ(c["title"][1],
            "DXR trend is increasing over the plot period (slope =     2.00), showing that the user experience is "
            "degrading.  ");
  EXPECT_EQ(c["loThreshold"]["title"], "DXR OK (DXR < 5)");
  EXPECT_EQ(c["hiThreshold"]["points"], json::array({10, 10, 10}));
  EXPECT_EQ(Column(p["grid"], "sument_dxr"), (std::vector<std::string>{"2.00", "4.00", "6.00"}));
  EXPECT_EQ(p["grid"]["rows"][2]["colors"]["sument_dxr"]["background"], "#FF8C00");
  EXPECT_EQ(p["grid"]["columns"][2]["hidden"], true);

  // A bar click names the bar's period and remembers it for the event-range analyser.
  json b = Post("tabDEXPlotsAndTrendsDashboard/BarClick", {{"index", 1}});
  EXPECT_EQ(b["info"], "PeriodStartDate: 14/12/2026 00:00:00 PeriodEndDate: 15/12/2026 00:00:00");
  EXPECT_EQ(b["question"], "Analyse DEX events for time period: 14/12/2026 00:00:00 to 15/12/2026 00:00:00?");
  EXPECT_EQ(b["periodStartDate"], "2026-12-14T00:00:00");
  EXPECT_EQ(b["periodEndDate"], "2026-12-15T00:00:00");
  Post("tabDEXPlotsAndTrendsDashboard/BarClick", {{"index", 3}});
  EXPECT_EQ(FLastStatus, 400);

  // Another metric has no thresholds; a bad refresh rate falls back to 60 s.
  p = Post("tabDEXPlotsAndTrendsDashboard/ApplyChanges", {{"metric", "UserWaitTime"}, {"entityType", "All|*"},
                                                          {"entityName", "All"}, {"frequency", "day"},
                                                          {"plotWindow", "7"}, {"refreshRate", "abc"}});
  EXPECT_EQ(p["chart"]["loThreshold"], (json{{"title", "N/A"}, {"points", json::array()}, {"labelColor", "green"}}));
  EXPECT_EQ(p["chart"]["hiThreshold"]["title"], "N/A");
  EXPECT_EQ(p["chart"]["bars"], json::array({2.0, 4.0, 6.0}));  // average wait per event
  EXPECT_EQ(p["refreshIntervalMs"], 60000);
  Post("tabDEXPlotsAndTrendsDashboard/ApplyChanges", {{"metric", "Bogus"}});
  EXPECT_EQ(FLastStatus, 400);

  // Auto-refresh toggles its caption; the timer redraws only while on.
  json t = Post("tabDEXPlotsAndTrendsDashboard/StartStopAutoRefresh");
  EXPECT_EQ(t["autoRefreshCaption"], "Stop Auto-refresh");
  LogSql("INSERT INTO summary_dex_metrics (sument_summary_type, sument_summary_frequency, sument_entity_type, "
         "sument_entity_name, sument_bucket_name, sument_time_period_start, sument_time_period_end, sument_uat_total, "
         "sument_uwt_total) VALUES ('Periodic', 'day', 'All|*', 'All', 'p9', '2026-12-16', '2026-12-17', 100, 1)");
  EXPECT_EQ(Post("tabDEXPlotsAndTrendsDashboard/Timer")["chart"]["bars"].size(), 4u);
  EXPECT_EQ(Post("tabDEXPlotsAndTrendsDashboard/StartStopAutoRefresh")["autoRefreshCaption"], "Start Auto-refresh");
  // A new entity type resets the metric and frequency and keeps a name only when the type has it.
  p = Post("tabDEXPlotsAndTrendsDashboard/EntityTypeChanged", {{"entityType", "ExeName|*"}, {"entityName", "All"}});
  EXPECT_EQ(p["entityNames"], json::array({"chrome.exe", "excel.exe"}));
  EXPECT_EQ(p["entityName"], "excel.exe");
  EXPECT_EQ(p["metric"], "DXR");
  EXPECT_EQ(p["frequency"], "day");

}

TEST_F(DashboardsTest, RollingDashboards) {
  LogSql(kSeed);
  Start();
  json s = Get("tabRollingUserSessionVsDXR");
  EXPECT_EQ(s["windowLength"], "30");
  EXPECT_EQ(s["refreshIntervalMs"], 30000);
  EXPECT_EQ(s["edGREENCount"], "2");
  EXPECT_EQ(s["edAMBERCount"], "2");
  EXPECT_EQ(s["edREDCount"], "1");
  EXPECT_EQ(s["pie"], (json{{"labels", {"Poor", "Degraded", "Good"}},
                             {"data", {1, 2, 2}},
                             {"colors", {"#FF0000", "#FFFF00", "#006400"}}}));
  EXPECT_EQ(Column(s["grid"], "sument_entity_name"),
            (std::vector<std::string>{"nohash", "WS02#dave#4", "WS02#carol#3", "WS01#bob#2", "WS01#alice#1"}));
  EXPECT_EQ(s["grid"]["rows"][0]["colors"]["sument_dxr"]["background"], "#8B0000");
  EXPECT_EQ(s["grid"]["rows"][1]["colors"]["sument_dxr"]["background"], "#FF8C00");
  EXPECT_EQ(s["grid"]["rows"][3]["colors"]["sument_dxr"]["background"], "#006400");

  // A longer window takes in the older session; text refresh rates fall back.
  s = Post("tabRollingUserSessionVsDXR/ApplyChanges", {{"windowLength", "180"}, {"refreshRate", "abc"}});
  EXPECT_EQ(s["edREDCount"], "2");
  EXPECT_EQ(s["refreshIntervalMs"], 60000);
  s = Post("tabRollingUserSessionVsDXR/ApplyChanges", {{"windowLength", "abc"}, {"refreshRate", "0"}});
  EXPECT_EQ(s["edREDCount"], "1");
  EXPECT_EQ(s["refreshIntervalMs"], 30000);
  EXPECT_EQ(Post("tabRollingUserSessionVsDXR/Timer")["edGREENCount"], "2");

  EXPECT_EQ(Post("tabRollingUserSessionVsDXR/AnalyseDesktopComputer", {{"sessionId", "WS02#carol#3"}}),
            (json{{"open", "StandaloneComputerAnalysis"}, {"args", {{"computerName", "WS02"}}}}));
  EXPECT_EQ(Post("tabRollingUserSessionVsDXR/AnalyseDesktopComputer", {{"sessionId", "nohash"}})["args"]["computerName"],
            "");
  EXPECT_EQ(Post("tabRollingUserSessionVsDXR/AnalyseUserSession", {{"sessionId", "WS01#bob#2"}}),
            (json{{"open", "StandaloneUserSessionAnalysis"}, {"args", {{"sessionId", "WS01#bob#2"}}}}));

  // Inventory: largest active hours first; sorting only by the grid's own columns.
  json inv = Get("tabActiveDesktopAndWebAppInventories");
  EXPECT_EQ(inv["entityTypes"], json::array({"ExeName", "ExeName+ExeVersion", "URLRoot"}));
  EXPECT_EQ(Column(inv["grid"], "sument_entity_name"),
            (std::vector<std::string>{"excel.exe", "chrome.exe", "Notepad.exe"}));
  EXPECT_EQ(Column(inv["grid"], "sument_uat_total_in_hours"), (std::vector<std::string>{"10.00", "2.00", "1.00"}));
  EXPECT_EQ(inv["grid"]["columns"][1]["title"], "Active Hours");
  inv = Post("tabActiveDesktopAndWebAppInventories/Sort", {{"field", "sument_entity_name"}, {"ascending", true}});
  EXPECT_EQ(Column(inv["grid"], "sument_entity_name"),
            (std::vector<std::string>{"chrome.exe", "excel.exe", "Notepad.exe"}));
  inv = Post("tabActiveDesktopAndWebAppInventories/Sort", {{"field", "sument_dxr"}, {"ascending", false}});
  EXPECT_EQ(Column(inv["grid"], "sument_dxr"), (std::vector<std::string>{"20.00", "10.00", "1.00"}));
  Post("tabActiveDesktopAndWebAppInventories/Sort", {{"field", "sument_id; DROP TABLE x"}, {"ascending", true}});
  EXPECT_EQ(FLastStatus, 400);

  auto dl = FBrowser->Get("/api/page/tabActiveDesktopAndWebAppInventories/ExportActiveInventoryToExcel");
  EXPECT_EQ(dl.Status, 200);
  EXPECT_EQ(dl.Header("Content-Disposition"), "attachment; filename=\"Lmr Active Inventory for ExeName.xlsx\"");
  EXPECT_EQ(dl.Body.substr(0, 2), "PK");
  EXPECT_NE(dl.Body.find("xl/worksheets/sheet1.xml"), std::string::npos);

  inv = Post("tabActiveDesktopAndWebAppInventories/Refresh", {{"entityType", "URLRoot"}});
  EXPECT_EQ(inv["grid"]["rows"].size(), 0u);
  Post("tabActiveDesktopAndWebAppInventories/Refresh", {{"entityType", "Bogus"}});
  EXPECT_EQ(FLastStatus, 400);

  json comp = Get("tabRollingComputerVsDXR");
  EXPECT_EQ(Column(comp["grid"], "sument_entity_name"), (std::vector<std::string>{"WS01", "WS02"}));
  comp = Post("tabRollingComputerVsDXR/Sort", {{"field", "sument_dxr"}, {"ascending", true}});
  EXPECT_EQ(Column(comp["grid"], "sument_entity_name"), (std::vector<std::string>{"WS02", "WS01"}));
  EXPECT_EQ(Post("tabRollingComputerVsDXR/AnalyseComputer", {{"computerName", "WS01"}})["args"]["computerName"],
            "WS01");
}
