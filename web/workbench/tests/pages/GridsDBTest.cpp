// Alerts, reports, configuration history, friendly names and the user-session analyser over HTTP,
// against a seeded log database.
#include <gtest/gtest.h>

#include "WorkbenchAppModule.h"
#include "WorkbenchTestDB.h"

using namespace lmr;
using nlohmann::json;

namespace {

class GridsTest : public webtest::TWebServerDBTest {
protected:
  void SetUp() override {
    TWorkbenchDBTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartAndLogOn(ServerSettings(), RegisterWorkbenchFrame));
  }
  json Get(const std::string& path) {
    auto r = FBrowser->Get(path);
    EXPECT_EQ(r.Status, 200) << path << ": " << r.Body;
    return json::parse(r.Body);
  }
  json Post(const std::string& path, const json& body, int status = 200) {
    auto r = FBrowser->Post(path, body);
    EXPECT_EQ(r.Status, status) << path << ": " << r.Body;
    return json::parse(r.Body);
  }
  static json Column(const json& reply, const std::string& field) {
    for (const auto& c : reply["columns"])
      if (c["field"] == field) return c;
    return nullptr;
  }
};

}  // namespace

TEST_F(GridsTest, AlertsOrderColoursSelectionAndDelete) {
  LogSql("INSERT INTO log_dex_alerts (uxalog_triage_score, uxalog_severity_level, uxalog_severity_level_text, "
         "uxalog_alert_timestamp, uxalog_alert_name, uxalog_alert_text, uxalog_alert_check_period_start, "
         "uxalog_alert_check_period_end) VALUES "
         "(2, 1, 'warning', '2026-12-01 10:00:00', 'CPU Alert', 'low', '2026-12-01 09:00:00', '2026-12-01 10:00:00'),"
         "(2, 1, 'Warning', '2026-12-01 11:00:00', 'CPU Alert', 'low2', '2026-12-01 10:00:00', '2026-12-01 11:00:00'),"
         "(5, 3, 'Critical', '2026-12-01 08:00:00', 'Wait Alert', 'high', '2026-12-01 07:30:00', '2026-12-01 08:00:00'),"
         "(3, 2, 'Error', '2026-12-01 09:00:00', 'Net Alert', 'mid', '2026-12-01 08:00:00', '2026-12-01 09:00:00')");
  json r = Get("/api/grid/gridLmrAlerts");
  ASSERT_EQ(r["data"].size(), 4u);
  EXPECT_EQ(r["last_page"], 1);
  EXPECT_EQ(Column(r, "uxalog_alert_text")["title"], "Alert Text");
  EXPECT_EQ(Column(r, "uxalog_alert_text")["width"], 500);
  EXPECT_EQ(Column(r, "uxalog_triage_score")["sortable"], true);
  EXPECT_EQ(Column(r, "uxalog_alert_name")["sortable"], false);
  EXPECT_EQ(Column(r, "uxalog_ack_flag")["visible"], false);
  EXPECT_EQ(Column(r, "uxalog_alert_local_timestamp")["visible"], false);
  // Highest triage score, then severity level, then newest first; colours per row; time stamps in the
  // grids' one form.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> expected = {
      {"Wait Alert", "01-Dec-26 08:00", "#8B0000", "#8B0000"},
      {"Net Alert", "01-Dec-26 09:00", "#FF8C00", "#FF8C00"},
      {"CPU Alert", "01-Dec-26 11:00", "#006400", "#FF8C00"},
      {"CPU Alert", "01-Dec-26 10:00", "#006400", "#006400"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    const json& row = r["data"][i];
    EXPECT_EQ(row["uxalog_alert_name"], std::get<0>(expected[i])) << i;
    EXPECT_EQ(row["uxalog_alert_timestamp"], std::get<1>(expected[i])) << i;
    EXPECT_EQ(row["_colours"]["uxalog_triage_score"], std::get<2>(expected[i])) << i;
    EXPECT_EQ(row["_colours"]["uxalog_severity_level_text"], std::get<3>(expected[i])) << i;
  }
  // Columns of numbers are shown on the right, the others as the grid places them.
  for (const json& c : r["columns"]) {
    if (c["field"] == "uxalog_triage_score") {
      EXPECT_EQ(c["align"], "right");
    }
    if (c["field"] == "uxalog_alert_name") {
      EXPECT_FALSE(c.contains("align"));
    }
  }
  // Sorting by a sortable column; any other field keeps the dataset's order.
  r = Get("/api/grid/gridLmrAlerts?sort=uxalog_alert_timestamp&dir=asc");
  EXPECT_EQ(r["data"][0]["uxalog_alert_name"], "Wait Alert");
  EXPECT_EQ(r["data"][3]["uxalog_alert_timestamp"], "01-Dec-26 11:00");
  r = Get("/api/grid/gridLmrAlerts?sort=uxalog_alert_text%3B&dir=asc");
  EXPECT_EQ(r["data"][0]["uxalog_alert_name"], "Wait Alert");

  const int64_t older = r["data"][3]["uxalog_id"].get<int64_t>();
  json sel = Post("/api/grid/gridLmrAlerts/Select", json{{"uxalog_id", older}});
  EXPECT_EQ(sel["alertId"], "CPU Alert-2026-12-01 10:00:00");
  EXPECT_EQ(sel["title"], "Alert: CPU Alert Date Range");
  EXPECT_EQ(sel["periodStart"], "2026-12-01 09:00:00");
  EXPECT_EQ(sel["periodEnd"], "2026-12-01 10:00:00");

  // Only the row with that name and exact time stamp goes.
  EXPECT_EQ(Post("/api/grid/gridLmrAlerts/DeleteAlertEntry", json{{"uxalog_id", older}})["ok"], true);
  EXPECT_EQ(LogValue("SELECT count(*) FROM log_dex_alerts"), "3");
  EXPECT_EQ(LogValue("SELECT count(*) FROM log_dex_alerts WHERE uxalog_alert_name = 'CPU Alert'"), "1");
  Post("/api/grid/gridLmrAlerts/DeleteAlertEntry", json{{"uxalog_id", older}}, 404);
  Post("/api/grid/gridLmrAlerts/DeleteAlertEntry", json{{"uxalog_id", "1 OR 1=1"}}, 400);
  EXPECT_EQ(LogValue("SELECT count(*) FROM log_dex_alerts"), "3");
}

TEST_F(GridsTest, LongListsArePagedOnTheServer) {
  LogSql("INSERT INTO log_dex_alerts (uxalog_triage_score, uxalog_alert_timestamp, uxalog_alert_name) "
         "SELECT 1, timestamp '2026-01-01' + n * interval '1 minute', 'A' || n FROM generate_series(1, 120) n");
  json r = Get("/api/grid/gridLmrAlerts?page=3&size=50");
  EXPECT_EQ(r["last_page"], 3);
  EXPECT_EQ(r["total"], 120);
  ASSERT_EQ(r["data"].size(), 20u);
  EXPECT_EQ(r["data"][0]["uxalog_alert_name"], "A20");
  EXPECT_EQ(Get("/api/grid/gridLmrAlerts?size=abc")["data"].size(), 50u);
  EXPECT_EQ(Get("/api/grid/gridLmrAlerts?size=100000")["data"].size(), 120u);
}

TEST_F(GridsTest, ReportsListViewAndDelete) {
  LogSql("INSERT INTO log_dex_reports (dxrlog_report_timestamp, dxrlog_report_name, dxrlog_report_text) VALUES "
         "('2026-12-01 10:00:00', 'Daily', '<table><tr><td><script>parent.x=1</script></td></tr></table>'),"
         "('2026-12-02 10:00:00', 'Daily', ''),"
         "('2026-12-02 11:00:00', 'Weekly', '<p>w</p>')");
  json r = Get("/api/grid/gridLmrReports");
  ASSERT_EQ(r["data"].size(), 3u);
  EXPECT_EQ(r["data"][0]["dxrlog_report_name"], "Weekly");
  EXPECT_FALSE(r["data"][0].contains("dxrlog_report_text"));
  EXPECT_EQ(Column(r, "dxrlog_report_timestamp")["title"], "Report Time UTC");
  const int64_t first = r["data"][2]["dxrlog_id"].get<int64_t>();
  json v = Get("/api/grid/gridLmrReports/Report?id=" + std::to_string(first));
  EXPECT_EQ(v["caption"], "Lmr Report Viewer: Daily");
  EXPECT_EQ(v["html"], "<table><tr><td><script>parent.x=1</script></td></tr></table>");
  EXPECT_EQ(FBrowser->Get("/api/grid/gridLmrReports/Report?id=x").Status, 400);
  EXPECT_EQ(FBrowser->Get("/api/grid/gridLmrReports/Report?id=999999").Status, 404);

  EXPECT_EQ(Post("/api/grid/gridLmrReports/DeleteReport", json{{"dxrlog_id", first}})["ok"], true);
  EXPECT_EQ(LogValue("SELECT string_agg(dxrlog_report_timestamp::text, ',' ORDER BY dxrlog_id) FROM log_dex_reports"),
            "2026-12-02 10:00:00,2026-12-02 11:00:00");
}

TEST_F(GridsTest, FriendlyNamesFiltersEditAndApplyToHistory) {
  LogSql("INSERT INTO log_computer_config_index (confxlog_config_hash, confxlog_config_type, "
         "confxlog_config_friendly_name, confxlog_config, confxlog_config_text, confxlog_config_diffs) VALUES "
         "('HWHASH01', 'HW', 'Dell Box', 'c1', 'Model=&quot;7440&quot;<br>Mem=16', NULL),"
         "('SWHASH01', 'SW', 'Office', 'c2', 'Office', 'd')");
  LogSql("INSERT INTO summary_dex_metrics (sument_summary_type, sument_entity_type, sument_entity_name, "
         "sument_entity_friendly_name, sument_bucket_name, sument_uat_total, sument_uat_count, sument_uwt_total, "
         "sument_uwt_count) VALUES "
         "('Rolling', 'HWConfig|*', 'HWHASH01', 'HWHASH01', 'b1', 100, 1, 12, 1),"
         "('Rolling', 'HWConfig|*', 'HWHASH02', 'HWHASH02', 'b2', 100, 1, 3, 1),"
         "('Rolling', 'SWConfig|*', 'SWHASH01', 'SWHASH01', 'b3', 100, 1, 7, 1)");
  json r = Get("/api/page/tabAssignHWSWConfigFriendlyNames");
  ASSERT_EQ(r["data"].size(), 2u);  // a NULL difference text still matches the empty filter
  EXPECT_EQ(r["data"][0]["confxlog_config_text"], "Model=\"7440\"\nMem=16");
  EXPECT_EQ(Column(r, "confxlog_config_friendly_name")["editable"], true);
  EXPECT_EQ(Column(r, "confxlog_config_hash")["editable"], false);
  EXPECT_EQ(Column(r, "confxlog_config_hash")["filter"], true);
  EXPECT_EQ(Column(r, "confxlog_config")["visible"], false);
  // LIKE is case-sensitive; clearing the filter shows every row again.
  EXPECT_EQ(Get("/api/page/tabAssignHWSWConfigFriendlyNames?confxlog_config_friendly_name=Dell")["data"].size(), 1u);
  EXPECT_EQ(Get("/api/page/tabAssignHWSWConfigFriendlyNames?confxlog_config_friendly_name=dell")["data"].size(), 0u);
  EXPECT_EQ(Get("/api/page/tabAssignHWSWConfigFriendlyNames?confxlog_config_friendly_name=")["data"].size(), 2u);

  const int64_t id = r["data"][0]["confxlog_id"].get<int64_t>();
  Post("/api/page/tabAssignHWSWConfigFriendlyNames/SetFriendlyName",
       json{{"confxlog_id", id}, {"confxlog_config_friendly_name", "Latitude 7440 O'Brien"},
            {"confxlog_config_hash", "CHANGED"}});
  EXPECT_EQ(LogValue("SELECT confxlog_config_friendly_name || '|' || confxlog_config_hash FROM "
                     "log_computer_config_index WHERE confxlog_id = " + std::to_string(id)),
            "Latitude 7440 O'Brien|HWHASH01");
  Post("/api/page/tabAssignHWSWConfigFriendlyNames/SetFriendlyName",
       json{{"confxlog_id", 999999}, {"confxlog_config_friendly_name", "x"}}, 404);
  Post("/api/page/tabAssignHWSWConfigFriendlyNames/SetFriendlyName",
       json{{"confxlog_id", id}, {"confxlog_config_friendly_name", std::string(3000, 'x')}}, 400);

  Post("/api/page/tabAssignHWSWConfigFriendlyNames/ApplyFriendlyNameChanges", json::object());
  json hw = Get("/api/page/tabHWConfigsHistoryvsDXR");
  ASSERT_EQ(hw["data"].size(), 2u);
  EXPECT_EQ(hw["data"][0]["sument_entity_friendly_name"], "Latitude 7440 O'Brien");
  EXPECT_EQ(hw["data"][0]["sument_dxr"], "12.00");
  EXPECT_EQ(hw["data"][0]["_colours"]["sument_dxr"], "#8B0000");
  EXPECT_EQ(hw["data"][1]["_colours"]["sument_dxr"], "#006400");
  EXPECT_FALSE(Column(hw, "sument_uat_total").is_null());
  json sw = Get("/api/page/tabSWConfigsHistoryvsDXR");
  ASSERT_EQ(sw["data"].size(), 1u);
  EXPECT_EQ(sw["data"][0]["_colours"]["sument_dxr"], "#FF8C00");
  EXPECT_TRUE(Column(sw, "sument_uat_total").is_null());  // totals only for hardware
  EXPECT_EQ(Get("/api/page/tabCombinedHWSWConfigsHistoryvsDXR")["data"].size(), 0u);
  // Sorting by friendly name (ascending, any case) puts HWHASH02 first.
  EXPECT_EQ(Get("/api/page/tabHWConfigsHistoryvsDXR?sort=sument_entity_friendly_name&dir=asc")["data"][0]
                ["sument_entity_friendly_name"], "HWHASH02");
}

TEST_F(GridsTest, UserSessionAnalyserOnASeededSession) {
  const std::string sid = "ws01#2#1700000000";
  LogSql("INSERT INTO log_dex_events (lfue_id, lfue_Lmr_user_session_id, lfue_event_time, lfue_computer_domain_name, "
         "lfue_computer_name, lfue_portable, lfue_exe_name, lfue_exe_version, lfue_url_root, lfue_DXR, lfue_active_time, "
         "lfue_user_wait_time, lfue_cpu_bottleneck_detected, lfue_resource_bottleneck_count, lfue_hardware_config_hash, "
         "lfue_software_config_hash) VALUES "
         "(10, '" + sid + "', '2026-12-01 10:00:00', 'DOM', 'WS01', true, 'WINWORD.EXE', ' 16.0 ', '', 4.99, 100, 4.99, false, 0, 'HWHASH01', 'SWHASH01'),"
         "(9, '" + sid + "', '2026-12-01 10:30:00', 'DOM', 'WS01', true, 'WINWORD.EXE', ' 16.0 ', '', 5.0, 100, 5, true, 1, 'HWHASH01', ''),"
         "(11, '" + sid + "', '2026-12-01 09:15:00', 'DOM', 'WS01-NEW', true, 'winword.exe', '16.0', '', 9.99, 100, 9.99, false, 0, '', ''),"
         "(12, 'other', '2026-12-01 09:15:00', 'DOM', 'WS02', false, 'x.exe', '1', '', 50, 1, 1, false, 0, '', '')");
  LogSql("INSERT INTO log_computer_config_index (confxlog_config_hash, confxlog_config_type, "
         "confxlog_config_friendly_name, confxlog_config) VALUES "
         "('HWHASH01', 'HW', '<b>Dell</b>', '\\\"Computer_Model\\\"=\\\"<script>x</script>\\\"'),"
         "('SWHASH01', 'SW', 'Office & Co', '\\\"Office\\\"=\\\"16\\\"')");
  LogSql("INSERT INTO summary_dex_metrics (sument_summary_type, sument_summary_frequency, sument_entity_type, "
         "sument_entity_name, sument_bucket_name, sument_time_period_start, sument_time_period_end, sument_uat_total, "
         "sument_uat_count, sument_uwt_total, sument_uwt_count) VALUES "
         "('Periodic', 'hour', 'UserSession|*', '" + sid + "', 'p2', '2026-12-01 10:00', '2026-12-01 11:00', 100, 1, 6, 1),"
         "('Periodic', 'hour', 'UserSession|*', '" + sid + "', 'p1', '2026-12-01 09:00', '2026-12-01 10:00', 100, 1, 2, 1),"
         "('Periodic', 'day', 'UserSession|*', '" + sid + "', 'p3', '2026-12-01 00:00', '2026-12-02 00:00', 100, 1, 50, 1)");

  json f = Post("/api/page/UserSessionAnalyser/Find", json{{"text", "srv01|" + sid}, {"ok", true}});
  EXPECT_EQ(f["found"], true);
  EXPECT_EQ(f["id"], sid);
  f = Post("/api/page/UserSessionAnalyser/Find", json{{"text", "srv01|nosuch#1"}, {"ok", true}});
  EXPECT_EQ(f["found"], false);
  EXPECT_EQ(f["message"], "Cannot find User Session ID: nosuch#1");
  f = Post("/api/page/UserSessionAnalyser/Find", json{{"text", sid}, {"ok", false}});
  EXPECT_EQ(f["message"], "Cannot find User Session ID: " + sid);

  json m = Get("/api/page/UserSessionAnalyser?id=" + std::string("ws01%232%231700000000"));
  ASSERT_FALSE(m.contains("error")) << m["error"];
  EXPECT_EQ(m["caption"], "Lmr User Session Analysis for User Session ID: " + sid);
  ASSERT_EQ(m["breakdown"].size(), 1u);
  EXPECT_EQ(m["breakdown"][0]["cells"], json({"winword.exe", "16.0", "", "", "2", "1", "1", "1", "", "", ""}));
  const json& left = m["summaryLeft"];
  EXPECT_EQ(left[0]["value"], "01-Dec-26 09:15");
  EXPECT_EQ(left[1]["value"], "01-Dec-26 10:30");
  EXPECT_EQ(left[2]["value"], "0 days 1 hours 15 mins 0 secs");
  EXPECT_EQ(left[3]["value"], "2");  // three rows read
  EXPECT_EQ(left[4]["value"], "6.7");
  EXPECT_EQ(left[4]["colour"], "#FF8C00");
  EXPECT_EQ(left[5]["value"], "0");
  EXPECT_EQ(left[6]["value"], "2");
  EXPECT_EQ(left[7]["value"], "1");
  // The events are walked in load order: the row loaded last names the computer, whatever its event time.
  EXPECT_EQ(m["summaryRight"][9]["value"], "WS01-NEW");
  EXPECT_EQ(m["computerNameLabel"], "Computer Name: WS01-NEW");
  EXPECT_EQ(m["computerDomainLabel"], "Computer Domain Name: DOM");
  // Stored texts are escaped in the configuration views.
  EXPECT_EQ(m["hwHtml"], "&lt;b&gt;Dell&lt;/b&gt; (Portable)<br>\"Computer_Model\"=\"&lt;script&gt;x&lt;/script&gt;\"");
  EXPECT_EQ(m["swHtml"], "Office &amp; Co<br>\"Office\"=\"16\"");
  // Hourly rows in period order with the trend through them.
  EXPECT_EQ(m["plot"]["labels"], json({"01-Dec-26 10:00", "01-Dec-26 11:00"}));
  EXPECT_EQ(m["plot"]["values"], json({2.0, 6.0}));
  EXPECT_EQ(m["plot"]["trend"], json({2.0, 6.0}));
  EXPECT_EQ(m["plot"]["title1"],
            "Periodic Plot of DXR (Digital Experience Rating) for User Session ID: \"" + sid + "\". ");
  EXPECT_EQ(m["plot"]["title2"], "DXR trend is increasing over the plot period (slope =     4.00), showing that the "
                                 "user experience is degrading.  ");
  EXPECT_EQ(m["plotGrid"]["data"].size(), 2u);
  EXPECT_EQ(m["plotGrid"]["data"][1]["_colours"]["sument_dxr"], "#FF8C00");

  // An unknown session: empty grids and views, a constant trend.
  m = Get("/api/page/UserSessionAnalyser?id=nosuch");
  EXPECT_TRUE(m["summaryLeft"].empty());
  EXPECT_TRUE(m["breakdown"].empty());
  EXPECT_EQ(m["hwHtml"], "");
  EXPECT_EQ(m["plot"]["title2"], "DXR trend remains constant over the plot period (slope =     0.00).  ");
}

TEST_F(GridsTest, RoutesNeedALoggedOnSession) {
  webtest::TBrowser stranger(FServer->Port());
  EXPECT_EQ(stranger.Get("/api/grid/gridLmrAlerts").Status, 401);
  EXPECT_EQ(stranger.Post("/api/grid/gridLmrReports/DeleteReport", json{{"dxrlog_id", 1}}).Status, 401);
}
