#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "DEXEventAnalysis.h"
#include "LogFilteredUXEvent.h"
#include "WorkbenchAppModule.h"
#include "WorkbenchTestDB.h"

using namespace lmr;
using nlohmann::json;

namespace {

class ReplayAnalysersTest : public webtest::TWebServerDBTest {
protected:
  void SetUp() override {
    TWorkbenchDBTest::SetUp();
    if (FDir.empty()) return;
    setenv("LMR_COMMON_APPDATA", (FDir + "appdata").c_str(), 1);
    Seed();
    ASSERT_NO_FATAL_FAILURE(StartAndLogOn(ServerSettings(), RegisterWorkbenchFrame));
  }
  void TearDown() override {
    TWebServerDBTest::TearDown();
    unsetenv("LMR_COMMON_APPDATA");
  }

  // Session S1: three "ActiveTime" events on CORP\PC-01 (DXR 2, 7.5, 12.5) and a "SessionStart";
  // S2 on CORP\XPC-02 (DXR 8.4); S3 on CORP\ABC-03.
  void Seed() {
    LogSql(R"SQL(
INSERT INTO log_dex_events (lfue_event_type, lfue_epoch_timestamp, lfue_event_time, lfue_local_event_time,
  lfue_time_zone_bias, lfue_computer_domain_name, lfue_computer_name, lfue_user_domain_name, lfue_username,
  lfue_Lmr_user_session_id, lfue_exe_name, lfue_exe_path, lfue_url_root, lfue_window_title, lfue_window_class,
  lfue_window_rect, lfue_active_time, lfue_user_wait_time, lfue_DXR, lfue_cpu_bottleneck_detected,
  lfue_ram_bottleneck_detected, lfue_disk_bottleneck_detected, lfue_net_bottleneck_detected) VALUES
('ActiveTime', 1, '2024-02-15 10:00:00', '2024-02-15 11:00:00', 1, 'CORP', 'PC-01', 'CORP', 'anna', 'S1',
  'winword.exe', 'C:\Office\winword.exe', '', 'Report ''A'' \ "x"', 'OpusApp', '0:0:1920:1080|480:270:1440:810',
  10, 0.2, 2, false, false, false, false),
('SessionStart', 2, '2024-02-15 10:00:30', '2024-02-15 11:00:30', 1, 'CORP', 'PC-01', 'CORP', 'anna', 'S1',
  '', '', '', '', '', '', 0, 0, 0, false, false, false, false),
('ActiveTime', 3, '2024-02-15 10:01:00', '2024-02-15 11:01:00', 1, 'CORP', 'PC-01', 'CORP', 'anna', 'S1',
  'app.exe', '\\srv\share\app.exe', 'intranet', 'T', 'C', '0:0:1920:1080|0:0:1920:1080',
  10, 0.75, 7.5, true, false, false, false),
('ActiveTime', 4, '2024-02-15 10:02:00', '2024-02-15 11:02:00', 1, 'CORP', 'PC-01', 'CORP', 'anna', 'S1',
  'winword.exe', 'C:\Office\winword.exe', '', 'T', 'C', '0:0:0:0', 10, 1.25, 12.5, false, true, false, true),
('ActiveTime', 5, '2024-02-15 12:00:00', '2024-02-15 13:00:00', 1, 'CORP', 'XPC-02', 'CORP', 'ben', 'S2',
  'excel.exe', 'C:\Office\excel.exe', '', 'T', 'C', '0:0:800:600|0:0:400:300', 10, 0.84, 8.4, false, false, true, false),
('ActiveTime', 6, '2024-02-16 12:00:00', '2024-02-16 13:00:00', 1, 'CORP', 'ABC-03', 'CORP', 'cid', 'S3',
  'excel.exe', 'C:\Office\excel.exe', '', 'T', 'C', '0:0:800:600|0:0:400:300', 10, 1, 10, false, false, false, false);
)SQL");
  }

  json Post(const std::string& action, const json& body = json::object()) {
    auto r = FBrowser->Post("/api/form/" + action, body);
    EXPECT_EQ(r.Status, 200) << action << ": " << r.Body;
    return json::parse(r.Body);
  }
};

std::vector<std::string> Keys(const json& table) {
  std::vector<std::string> out;
  for (const auto& r : table["rows"]) out.push_back(r[0]["text"]);
  return out;
}

}  // namespace

TEST_F(ReplayAnalysersTest, ReplayStepsDrawsAndAutoreplaysASession) {
  json init = Post("UserSessionReplay/Initialise", {{"userSessionId", "S1"}});
  EXPECT_EQ(init["caption"], "Lmr User Session Replay for User Session ID: S1");
  EXPECT_EQ(init["selected"], "S1");
  EXPECT_EQ(init["sessions"].size(), 3u);
  EXPECT_EQ(init["interval"], "1");
  EXPECT_EQ(init["columns"].size(), 24u);
  EXPECT_EQ(init["columns"][0],
            (json{{"field", "lfue_event_time"}, {"title", "Event Time"}, {"width", 150}, {"align", "left"}}));
  EXPECT_EQ(init["columns"][3]["align"], "right");  // DXR
  ASSERT_EQ(init["grid"]["rows"].size(), 4u);
  EXPECT_EQ(init["grid"]["rows"][0]["colour"], "#006400");
  EXPECT_EQ(init["grid"]["rows"][2]["colour"], "#FF8C00");
  EXPECT_EQ(init["grid"]["rows"][3]["colour"], "#8B0000");
  EXPECT_EQ(init["grid"]["rows"][0]["lfue_dxr"], "2.00");
  EXPECT_EQ(init["grid"]["rows"][0]["lfue_event_time"], "15-Feb-24 10:00");
  EXPECT_TRUE(std::filesystem::is_directory(FDir + "appdata/Lumarel/LmrData/ExeFileCache"));

  // The first row was queued: the draw tick shows it.
  json d = Post("UserSessionReplay/DrawTick", {{"canvasWidth", 400}, {"canvasHeight", 225}})["display"];
  EXPECT_EQ(d["recordCount"], "1 / 4");
  EXPECT_EQ(d["rect"]["x1"], 100);
  EXPECT_EQ(d["rect"]["y2"], 169);
  EXPECT_EQ(d["header1"], "Event Time: 2024-02-15T11:00:00.000Z Tile: Report 'A' \\ \"x\"");
  EXPECT_TRUE(Post("UserSessionReplay/DrawTick")["display"].is_null());  // nothing queued

  // Three selections inside one draw interval draw only the third; a "SessionStart" row clears.
  Post("UserSessionReplay/SelectRow", {{"row", 3}});
  Post("UserSessionReplay/Navigate", {{"action", "first"}});
  Post("UserSessionReplay/Navigate", {{"action", "next"}});
  json tick = Post("UserSessionReplay/DrawTick");
  EXPECT_EQ(tick["drawn"], 3);
  EXPECT_EQ(tick["display"]["header1"], "No records to display");

  // Autoreplay: interval 0 becomes 1; it runs to the last row and stays stopped.
  json start = Post("UserSessionReplay/Autoreplay", {{"caption", "Start Autoreplay"}, {"interval", "0"}});
  EXPECT_EQ(start["caption"], "Stop Autoreplay");
  EXPECT_EQ(start["interval"], "1");
  EXPECT_EQ(start["intervalMs"], 1000);
  EXPECT_EQ(Post("UserSessionReplay/ReplayTick")["currentRow"], 2);
  EXPECT_EQ(Post("UserSessionReplay/ReplayTick")["currentRow"], 3);
  json end = Post("UserSessionReplay/ReplayTick");
  EXPECT_EQ(end["running"], false);
  EXPECT_EQ(end["caption"], "Start Autoreplay");
  EXPECT_EQ(Post("UserSessionReplay/ReplayTick")["running"], false);
  d = Post("UserSessionReplay/DrawTick", {{"canvasWidth", 400}, {"canvasHeight", 225}})["display"];
  EXPECT_EQ(d["recordCount"], "4 / 4");
  EXPECT_TRUE(d["rect"].is_null());  // 0:0:0:0
  EXPECT_EQ(Logged(etError, "Illegal screen size: CSH=0 CSW=0 "), 1);
  // At the end nothing starts.
  EXPECT_EQ(Post("UserSessionReplay/Autoreplay", {{"caption", "Start Autoreplay"}, {"interval", "x"}})["running"], false);

  // No icon archive: the executable goes on the not-found list once.
  std::ifstream list(FDir + "appdata/Lumarel/LmrData/IconFileCache/IconsNotFoundList.txt");
  std::string line, all;
  while (std::getline(list, line)) all += line + "|";
  EXPECT_EQ(all, "PC-01\\\\C:\\Office\\winword.exe|");

  EXPECT_EQ(Post("UserSessionReplay/EnterUserSessionID", {{"text", "host|s2|x"}})["selected"], "S2");
  EXPECT_EQ(Post("UserSessionReplay/EnterUserSessionID", {{"text", "nope"}})["message"],
            "Cannot find User Session ID: nope");
  json none = Post("UserSessionReplay/SelectSession", {{"userSessionId", ""}});
  EXPECT_EQ(none["display"]["header1"], "No records to display");
  EXPECT_EQ(Post("UserSessionReplay/Export", {{"kind", "csv"}})["message"], "No User Session ID has been selected.");
}

TEST_F(ReplayAnalysersTest, ExportsDownloadCsvAndSqlThatReimports) {
  Post("UserSessionReplay/Initialise", {{"userSessionId", "S1"}});
  EXPECT_EQ(Post("UserSessionReplay/Export", {{"kind", "csv"}})["download"], "/api/form/UserSessionReplay/ExportCSV");
  auto csv = FBrowser->Get("/api/form/UserSessionReplay/ExportCSV");
  ASSERT_EQ(csv.Status, 200);
  EXPECT_EQ(csv.Header("Content-Disposition"), "attachment; filename=\"Exported_Lmr_User_Session_S1.csv\"");
  size_t lines = 0;
  for (size_t p = 0; (p = csv.Body.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, 5u);
  EXPECT_EQ(csv.Body.rfind("\"lfue_epoch_timestamp\",", 0), 0u);

  auto sql = FBrowser->Get("/api/form/UserSessionReplay/ExportSQL");
  ASSERT_EQ(sql.Status, 200);
  EXPECT_EQ(sql.Header("Content-Disposition"), "attachment; filename=\"Exported_Lmr_User_Session_S1.sql.txt\"");
  EXPECT_TRUE(std::filesystem::is_empty(FDir + "temp"));  // the temporary file is gone

  // Into an empty table of a fresh log database: the same texts come back.
  const std::string copy = FLogDB + "_copy";
  CreateDB(copy, "Lmr_Database_Postgre_Log_DB_Definitions.sql");
  ValueIn(copy, sql.Body);
  const char* check =
      "SELECT string_agg(lfue_exe_path || '|' || lfue_window_title || '|' || lfue_event_time::text || '|' || "
      "lfue_active_time::text, ';' ORDER BY lfue_epoch_timestamp) FROM log_dex_events";
  EXPECT_EQ(ValueIn(copy, check), LogValue(std::string(check) + " WHERE lfue_Lmr_user_session_id = 'S1'"));
  EXPECT_EQ(ValueIn(copy, "SELECT lfue_window_title FROM log_dex_events WHERE lfue_epoch_timestamp = 1"),
            "Report 'A' \\ \"x\"");
  EXPECT_EQ(ValueIn(copy, "SELECT lfue_exe_path FROM log_dex_events WHERE lfue_epoch_timestamp = 3"),
            "\\\\srv\\share\\app.exe");
  pqxx::connection admin("dbname=postgres");
  pqxx::nontransaction tx(admin);
  tx.exec("DROP DATABASE " + tx.quote_name(copy) + " WITH (FORCE)");
}

TEST_F(ReplayAnalysersTest, EventRangeAnalyser) {
  json r = Post("EventRangeAnalyser/Analyse", {{"title", "Alert: A Date Range"},
                                               {"periodStart", "2024-02-15T10:00:00"},
                                               {"periodEnd", "2024-02-15T12:00:00"}});
  EXPECT_EQ(r["caption"], "Lmr : Alert: A Date Range");
  EXPECT_EQ(r["periodStart"], "2024-02-15T10:00:00");
  // After the start (the 10:00:00 event is out) and at or before the end (12:00:00 is in).
  EXPECT_EQ(r["keyStats"]["left"][0]["value"], "3");
  EXPECT_EQ(r["keyStats"]["left"][1]["value"], "0 days 2 hours 0 mins 0 secs");
  EXPECT_EQ(r["keyStats"]["left"][3]["value"], "12.5");
  EXPECT_EQ(r["keyStats"]["left"][4]["value"], "7.5");
  EXPECT_EQ(Keys(r["tables"][1]), (std::vector<std::string>{"CORP\\PC-01", "CORP\\XPC-02"}));
  EXPECT_EQ(Keys(r["tables"][3]), (std::vector<std::string>{"winword.exe", "excel.exe", "app.exe"}));

  // The pickers' dd/MM/yyyy form and the timestamp form are read too.
  EXPECT_EQ(Post("EventRangeAnalyser/Analyse", {{"periodStart", "15/02/2024 12:00:01"},
                                                {"periodEnd", "2024-02-15 12:00:00"}}),
            (json{{"message", "Error: Start Date later than End Date"}}));
  EXPECT_EQ(FBrowser->Post("/api/form/EventRangeAnalyser/Analyse",
                           {{"periodStart", "31/13/2024 00:00:00"}, {"periodEnd", "2024-02-15T12:00"}}).Status, 400);
  EXPECT_EQ(Post("EventRangeAnalyser/Analyse", {{"periodStart", "15/02/2024 10:00:00"},
                                                {"periodEnd", "2024-02-15T12:00"}})["keyStats"]["left"][0]["value"],
            "3");

  json empty = Post("EventRangeAnalyser/Analyse", {{"periodStart", "2030-01-01T00:00:00"},
                                                   {"periodEnd", "2030-01-02T00:00:00"}});
  EXPECT_EQ(empty["keyStats"]["left"][0]["value"], "0");
  EXPECT_EQ(empty["keyStats"]["left"][4]["value"], "0.0");
}

TEST_F(ReplayAnalysersTest, ComputerAnalyser) {
  json r = Post("ComputerAnalyser/Analyse", {{"title", "Computer: PC-0"}, {"computerName", "PC-0"}});
  EXPECT_EQ(r["caption"], "Lmr : Computer: PC-0");
  EXPECT_EQ(r["keyStats"]["left"][1]["value"], "PC-0");
  EXPECT_EQ(Keys(r["tables"][1]), (std::vector<std::string>{"CORP\\XPC-02", "CORP\\PC-01"}));  // 8.4 above 7.3
  EXPECT_EQ(Keys(r["tables"][0]), (std::vector<std::string>{"S2", "S1"}));  // 8.4 above 7.3
  EXPECT_EQ(Post("ComputerAnalyser/Analyse", {{"computerName", "PC_0"}})["keyStats"]["left"][0]["value"], "4");

  EXPECT_EQ(Post("ComputerAnalyser/CheckComputerName", {{"text", "XPC"}}),
            (json{{"exists", true}, {"title", "Computer: XPC"}}));
  EXPECT_EQ(Post("ComputerAnalyser/CheckComputerName", {{"text", "NOPE"}}),
            (json{{"exists", false}, {"message", "Cannot find Computer Name: NOPE"}}));
}

// The analysers add up in the database (whole days from the kept day keys, the part days from the
// events); what they show is what the one-pass, per-event aggregation over the same selection gives.
TEST_F(ReplayAnalysersTest, AnalysersShowWhatThePerEventAggregationGives) {
  // Six days of events on 12 computers, some with no active time, NULL keys and empty URL roots;
  // times and amounts are exact in binary, so any order of adding gives the same sums. Every key
  // with more than one event has active time (where none has, the per-event DXR depends on the order).
  LogSql(R"SQL(
INSERT INTO log_dex_events (lfue_event_type, lfue_event_time, lfue_computer_domain_name, lfue_computer_name,
  lfue_user_domain_name, lfue_username, lfue_Lmr_user_session_id, lfue_exe_name, lfue_url_root,
  lfue_active_time, lfue_user_wait_time, lfue_DXR, lfue_cpu_bottleneck_detected, lfue_ram_bottleneck_detected,
  lfue_disk_bottleneck_detected, lfue_net_bottleneck_detected)
SELECT CASE WHEN g % 9 = 0 THEN 'SessionStart' ELSE 'ActiveTime' END,
  timestamp '2024-03-01' + g * interval '17 minutes 30 seconds',
  CASE WHEN g % 31 = 0 THEN NULL ELSE 'CORP' END, 'WS-' || (g % 12),
  'CORP', CASE WHEN g % 37 = 0 THEN NULL ELSE 'u' || (g % 5) END,
  CASE WHEN g % 41 = 0 THEN NULL ELSE 'WS-' || (g % 12) || '#' || (g / 40) END,
  'p' || (g % 7) || '.exe', CASE WHEN g % 3 = 0 THEN '' WHEN g % 43 = 0 THEN NULL ELSE 'web' || (g % 4) END,
  CASE WHEN g % 13 = 0 THEN 0 ELSE 4 * (g % 5) + 1 END, 0.25 * (g % 6), (g % 29) * 0.5,
  g % 4 = 0, g % 6 = 0, g % 10 = 0, g % 14 = 0
FROM generate_series(1, 490) g;
)SQL");
  auto perEvent = [&](const std::string& where, const std::vector<std::string>& params, TAnalyserKind kind,
                      const std::string& second) {
    pqxx::connection c("dbname=" + FLogDB);
    pqxx::work tx(c);
    const std::string sql = "SELECT * FROM view_dex_events where lfue_event_type = 'ActiveTime' and " + where;
    pqxx::result r = params.size() == 2 ? tx.exec_params(sql, params[0], params[1]) : tx.exec_params(sql, params[0]);
    TLogFilteredUXEventReader reader(r);
    TLmrDEXEventAnalysis a;
    for (const auto& row : r) {
      TLogFilteredUXEvent e;
      reader.Read(row, e);
      a.AddEvent(e);
    }
    return json{{"keyStats", a.KeyStats(kind, second)}, {"tables", a.Tables()}};
  };
  // Within a day, across midnights, whole days from midnight to midnight, and ends on event times.
  const std::vector<std::pair<std::string, std::string>> ranges = {
      {"2024-03-02T01:00:00", "2024-03-02T20:00:00"}, {"2024-03-01T12:00:00", "2024-03-02T12:00:00"},
      {"2024-03-01T05:50:00", "2024-03-05T17:30:00"}, {"2024-03-02T00:00:00", "2024-03-05T00:00:00"},
      {"2024-02-20T00:00:00", "2024-04-01T00:00:00"}, {"2024-03-03T00:00:00", "2024-03-03T00:00:00"}};
  auto expectPerEventResults = [&](const std::string& plans) {
    for (const auto& [from, to] : ranges) {
      json r = Post("EventRangeAnalyser/Analyse", {{"periodStart", from}, {"periodEnd", to}});
      std::string f = from, t = to;
      f[10] = t[10] = ' ';
      json expected = perEvent("lfue_event_time > $1 and lfue_event_time <= $2", {f, t}, TAnalyserKind::EventRange,
                               r["keyStats"]["left"][1]["value"]);
      EXPECT_EQ(r["keyStats"], expected["keyStats"]) << plans << from << " " << to;
      EXPECT_EQ(r["tables"], expected["tables"]) << plans << from << " " << to;
    }
    for (const std::string match : {"WS-1", "S-", "_S-3", "WS-11"}) {
      json r = Post("ComputerAnalyser/Analyse", {{"computerName", match}});
      json expected = perEvent("lfue_computer_name LIKE $1", {"%" + match + "%"}, TAnalyserKind::Computer, match);
      EXPECT_EQ(r["keyStats"], expected["keyStats"]) << plans << match;
      EXPECT_EQ(r["tables"], expected["tables"]) << plans << match;
    }
  };
  expectPerEventResults("");
  // Again where the events are read by parallel workers that each add up their share (as on a
  // large table): the shares are added up to the same figures.
  LogSql("ANALYZE; ALTER TABLE log_dex_events SET (parallel_workers = 4)");
  {
    pqxx::connection c("dbname=" + FLogDB);
    pqxx::work tx(c);
    tx.exec("SET LOCAL parallel_setup_cost = 0; SET LOCAL parallel_tuple_cost = 0.001");
    std::string plan;
    for (const auto& row : tx.exec("EXPLAIN SELECT lfue_exe_name, count(*) FROM log_dex_events GROUP BY 1"))
      plan += row[0].c_str();
    ASSERT_NE(plan.find("Partial HashAggregate"), std::string::npos) << plan;
  }
  expectPerEventResults("parallel: ");
  // No match text (a session ID without "#" gives none) reads no event.
  json none = Post("ComputerAnalyser/Analyse", {{"computerName", ""}});
  EXPECT_EQ(none["keyStats"]["left"][0]["value"], "0");
  for (const auto& table : none["tables"]) EXPECT_TRUE(table["rows"].empty());
}
