#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "ConfigGrids.h"
#include "ConfigGridsCandidates.h"
#include "ConfigServer.h"
#include "LmrDateConvLib.h"
#include "LmrLibSystem.h"
#include "ReportTemplates.h"
#include "WebServerModule.h"
#include "WorkbenchTestDB.h"

namespace lmr {
namespace {

using nlohmann::json;

class ConfigGridsDBTest : public webtest::TWorkbenchDBTest {
protected:
  void SetUp() override {
    TWorkbenchDBTest::SetUp();
    if (IsSkipped()) return;
    FConn = std::make_unique<pqxx::connection>("dbname=" + FConfigDB);
  }
  void TearDown() override {
    FConn.reset();
    TWorkbenchDBTest::TearDown();
  }
  const TConfigGrid& Grid(const char* tab) { return *FindConfigGrid(tab); }
  int64_t Id(const std::string& sql) { return std::stoll(ConfigValue(sql)); }
  // The refusal message of a posted row ("" when it was stored).
  std::string PostMessage(const char* tab, const json& id, const json& changes, const std::string& user = "super") {
    try {
      PostConfigGridRow(Grid(tab), *FConn, user, id, changes);
      return "";
    } catch (const TWebError& e) {
      return e.what();
    }
  }
  std::unique_ptr<pqxx::connection> FConn;
};

TEST_F(ConfigGridsDBTest, RoleFilterOfServerAndEndpointRows) {
  for (const char* tab : {"tabServerConfig", "tabEndpointConfig"}) {
    const TConfigGrid& g = Grid(tab);
    json admin = ReadConfigGridRows(g, *FConn, "admin");
    json super = ReadConfigGridRows(g, *FConn, "super");
    EXPECT_LT(admin.size(), super.size()) << tab;
    std::string last;
    for (const auto& row : admin) {
      EXPECT_NE(row[g.SectionField], "Infrastructure");
      std::string key = row[g.SectionField].get<std::string>() + "|" +
                        row[g.TypeField.substr(0, g.TypeField.size() - 4) + "name"].get<std::string>();
      EXPECT_LE(last, key);
      last = key;
    }
  }
  // "admin" can neither read nor change an infrastructure property.
  const int64_t id = Id("SELECT configep_id FROM config_endpoint WHERE configep_prop_name = 'LmrWebServiceURL'");
  EXPECT_EQ(PostMessage("tabEndpointConfig", id, {{"configep_prop_value", "http://x"}}, "admin"), "Row not found");
  EXPECT_EQ(ConfigValue("SELECT configep_prop_value FROM config_endpoint WHERE configep_id = " + std::to_string(id)),
            "http://127.0.0.1:86");
  EXPECT_EQ(PostMessage("tabEndpointConfig", id, {{"configep_prop_comment", "x"}}), "Column is read-only: configep_prop_comment");
}

TEST_F(ConfigGridsDBTest, TypedChecksOfStoredProperties) {
  const TConfigGrid& server = Grid("tabServerConfig");
  auto idOf = [&](const char* name) {
    return Id(std::string("SELECT configsvr_id FROM config_server WHERE configsvr_prop_name = '") + name + "'");
  };
  const int64_t boolId = idOf("WebAppDebugEnabled"), intId = idOf("SMTPPortNo"), decId = idOf("DXRAlertThreshold");
  EXPECT_EQ(CheckConfigGridCell(server, *FConn, "admin", boolId, "configsvr_prop_value", "TRUE"), "");
  EXPECT_EQ(CheckConfigGridCell(server, *FConn, "admin", boolId, "configsvr_prop_value", "yes"),
            "Illegal boolean value. Reverting to original boolean value.");
  EXPECT_EQ(CheckConfigGridCell(server, *FConn, "admin", intId, "configsvr_prop_value", "1.5"),
            "Illegal integer value. Reverting to original integer value.");
  EXPECT_EQ(CheckConfigGridCell(server, *FConn, "admin", decId, "configsvr_prop_value", "1,5"),
            "Illegal decimal value. Reverting to original decimal value.");

  EXPECT_EQ(PostMessage("tabServerConfig", boolId, {{"configsvr_prop_value", "TRUE"}}), "");
  EXPECT_EQ(ConfigValue("SELECT configsvr_prop_value FROM config_server WHERE configsvr_id = " + std::to_string(boolId)),
            "TRUE");
  EXPECT_EQ(PostMessage("tabServerConfig", boolId, {{"configsvr_prop_value", "yes"}}),
            "Illegal boolean value. Reverting to original boolean value.");
  EXPECT_EQ(ConfigValue("SELECT configsvr_prop_value FROM config_server WHERE configsvr_id = " + std::to_string(boolId)),
            "TRUE");

  ConfigValue("INSERT INTO config_endpoint (configep_prop_section, configep_prop_name, configep_prop_value, "
              "configep_prop_type) VALUES ('LmrHub', 'AgentMode', 'active', 'stringchoice|active|suspended') "
              "RETURNING configep_id");
  const int64_t choiceId = Id("SELECT configep_id FROM config_endpoint WHERE configep_prop_name = 'AgentMode'");
  EXPECT_EQ(PostMessage("tabEndpointConfig", choiceId, {{"configep_prop_value", "Active"}}), "");
  EXPECT_EQ(PostMessage("tabEndpointConfig", choiceId, {{"configep_prop_value", "paused"}}),
            "Illegal choice. Must be one of \"active\" or \"suspended\" . Reverting to original value.");
  EXPECT_EQ(ConfigValue("SELECT configep_prop_value FROM config_endpoint WHERE configep_id = " +
                        std::to_string(choiceId)),
            "Active");
}

TEST_F(ConfigGridsDBTest, NewRowsGetTheDefaults) {
  json alert = PostConfigGridRow(Grid("tabAlertConfig"), *FConn, "admin", nullptr, json::object());
  EXPECT_EQ(alert["confacheck_enabled"], false);
  EXPECT_EQ(alert["confacheck_alert_name"], "NEW_ALERT");
  json summary = PostConfigGridRow(Grid("tabSummaryConfig"), *FConn, "admin", nullptr, json::object());
  EXPECT_EQ(summary["confsum_enabled"], false);
  EXPECT_EQ(summary["confsum_summary_name"], "NEW_SUMMARY");
  json recipient = PostConfigGridRow(Grid("tabRecipientConfig"), *FConn, "admin", nullptr,
                                     {{"confrecip_recipient_email_addresses", "ops@example.org"}});
  EXPECT_EQ(recipient["confrecip_enabled"], false);
  EXPECT_EQ(recipient["confrecip_recipient_name"], "NEW_RECIPIENT");
  EXPECT_EQ(recipient["confrecip_recipient_email_addresses"], "ops@example.org");
  json bulk = PostConfigGridRow(Grid("tabBulkExportConfig"), *FConn, "admin", nullptr, json::object());
  EXPECT_EQ(bulk["confbexprop_enabled"], false);
  EXPECT_EQ(bulk["confbexprop_name"], "NEW_EXPORT");
  EXPECT_EQ(bulk["confbexprop_folder"], GetSpecialFolderPath(CSIDL_COMMON_APPDATA) + "/Lumarel/LmrData/BulkExportNEW_EXPORT");
  EXPECT_EQ(bulk["confbexprop_folder_max_files"], 1000);
  EXPECT_EQ(bulk["confbexprop_data_format"], "CSV");
  EXPECT_EQ(bulk["confbexprop_update_interval"], 5);
  // The user's own values win over the defaults.
  json named = PostConfigGridRow(Grid("tabAlertConfig"), *FConn, "admin", nullptr, {{"confacheck_alert_name", "Slow"}});
  EXPECT_EQ(named["confacheck_alert_name"], "Slow");
  EXPECT_EQ(PostMessage("tabServerConfig", nullptr, json::object()), "Rows cannot be inserted into this table");
}

TEST_F(ConfigGridsDBTest, PostWritesOnlyTheChangedColumns) {
  json row = PostConfigGridRow(Grid("tabAlertConfig"), *FConn, "admin", nullptr, {{"confacheck_alert_name", "A"}});
  const int64_t id = row["confacheck_id"].get<int64_t>();
  // The database service records a check meanwhile.
  ConfigValue("UPDATE config_dex_alert_check_definitions SET confacheck_last_check_time = '2026-12-17 10:00:00' "
              "RETURNING 1");
  EXPECT_EQ(PostMessage("tabAlertConfig", id, {{"confacheck_alert_event_count_threshold", "12%"}}), "");
  EXPECT_EQ(PostMessage("tabAlertConfig", id, {{"confacheck_alert_event_count_threshold", "12x"}}),
            "Illegal decimal value. Reverting to original decimal value.");
  json stored = PostConfigGridRow(Grid("tabAlertConfig"), *FConn, "admin", id, {{"confacheck_alert_name", "B"}});
  EXPECT_EQ(stored["confacheck_alert_name"], "B");
  EXPECT_EQ(stored["confacheck_alert_event_count_threshold"], "12%");
  EXPECT_EQ(stored["confacheck_last_check_time"], "2026-12-17 10:00:00");
  json cleared = PostConfigGridRow(Grid("tabAlertConfig"), *FConn, "admin", id, {{"confacheck_last_check_time", ""}});
  EXPECT_TRUE(cleared["confacheck_last_check_time"].is_null());
  EXPECT_EQ(PostMessage("tabAlertConfig", id, {{"no_such_column", 1}}), "Unknown column: no_such_column");
  EXPECT_EQ(PostMessage("tabAlertConfig", id, {{"confacheck_id", 99}}), "Column is read-only: confacheck_id");
}

TEST_F(ConfigGridsDBTest, DeleteGuards) {
  const TConfigGrid& alerts = Grid("tabAlertConfig");
  const int64_t a = PostConfigGridRow(alerts, *FConn, "admin", nullptr, json::object())["confacheck_id"];
  const int64_t b = PostConfigGridRow(alerts, *FConn, "admin", nullptr, json::object())["confacheck_id"];
  EXPECT_EQ(DeleteConfigGridRow(alerts, *FConn, a), "");
  EXPECT_EQ(DeleteConfigGridRow(alerts, *FConn, b),
            "Cannot delete all records. Use enable/disable field on the last record if necessary.");
  EXPECT_EQ(ConfigValue("SELECT count(*) FROM config_dex_alert_check_definitions"), "1");

  const TConfigGrid& bulk = Grid("tabBulkExportConfig");
  ConfigValue("INSERT INTO config_bulk_export_props (confbexprop_id, confbexprop_name) VALUES (1, 'main'), "
              "(2, 'second'), (3, 'third') RETURNING 1");
  EXPECT_EQ(DeleteConfigGridRow(bulk, *FConn, 1), "Cannot delete \"main\" or all records.");
  EXPECT_EQ(DeleteConfigGridRow(bulk, *FConn, 3), "");
  EXPECT_EQ(ConfigValue("SELECT string_agg(confbexprop_id::text, ',' ORDER BY 1) FROM config_bulk_export_props"),
            "1,2");
  EXPECT_THROW(DeleteConfigGridRow(Grid("tabServerConfig"), *FConn, 1), TWebError);
}

TEST_F(ConfigGridsDBTest, DuplicateSelectedRow) {
  const TConfigGrid& reports = Grid("tabReportConfig");
  std::string message;
  EXPECT_EQ(DuplicateConfigGridRow(reports, *FConn, nullptr, message), 0);
  EXPECT_EQ(message, "No row selected");
  EXPECT_EQ(ConfigValue("SELECT count(*) FROM config_dex_report_writer_definitions"), "0");

  json row = PostConfigGridRow(reports, *FConn, "admin", nullptr,
                               {{"confreport_report_name", "Daily"}, {"confreport_report_template_name", "Daily.REPORT_TEMPLATE"},
                                {"confreport_check_frequency_unit", "day"}, {"confreport_enabled", true}});
  const int64_t copy = DuplicateConfigGridRow(reports, *FConn, row["confreport_id"], message);
  EXPECT_EQ(message, "");
  EXPECT_NE(copy, row["confreport_id"].get<int64_t>());
  EXPECT_EQ(ConfigValue("SELECT confreport_report_name || '|' || confreport_report_template_name || '|' || "
                        "confreport_check_frequency_unit || '|' || confreport_enabled FROM "
                        "config_dex_report_writer_definitions WHERE confreport_id = " + std::to_string(copy)),
            "Daily|Daily.REPORT_TEMPLATE|day|true");

  // Recipients: the last-changed time is not copied.
  ConfigValue("INSERT INTO config_recipient_check_definitions (confrecip_recipient_name, confrecip_entry_last_changed) "
              "VALUES ('Ops', '2026-01-01') RETURNING 1");
  const int64_t r = Id("SELECT confrecip_id FROM config_recipient_check_definitions");
  const int64_t rc = DuplicateConfigGridRow(Grid("tabRecipientConfig"), *FConn, r, message);
  EXPECT_EQ(ConfigValue("SELECT confrecip_recipient_name || '|' || coalesce(confrecip_entry_last_changed::text, 'null') "
                        "FROM config_recipient_check_definitions WHERE confrecip_id = " + std::to_string(rc)),
            "Ops|null");
}

TEST_F(ConfigGridsDBTest, CellClickEditors) {
  const TConfigGrid& server = Grid("tabServerConfig");
  const TConfigGrid& endpoint = Grid("tabEndpointConfig");
  TConfigCandidateLists lists{"a.exe;b.exe", "Cls", "http://x"};
  const int64_t exeList = Id("SELECT configep_id FROM config_endpoint WHERE configep_prop_name = 'BrowserExesList'");
  json list = ConfigGridCellClick(endpoint, *FConn, "admin", exeList, "configep_prop_value", &lists);
  EXPECT_EQ(list["editor"], "list");
  EXPECT_EQ(list["candidates"], "a.exe;b.exe");
  EXPECT_EQ(list["name"], "BrowserExesList");
  const int64_t dateProp =
      Id("SELECT configsvr_id FROM config_server WHERE configsvr_prop_name = 'DBServiceRecalcAlertsStartDate'");
  EXPECT_EQ(ConfigGridCellClick(server, *FConn, "admin", dateProp, "configsvr_prop_value", &lists)["editor"], "datetime");
  const int64_t boolProp = Id("SELECT configsvr_id FROM config_server WHERE configsvr_prop_name = 'WebAppDebugEnabled'");
  EXPECT_EQ(ConfigGridCellClick(server, *FConn, "admin", boolProp, "configsvr_prop_value", &lists)["editor"], "");
  EXPECT_EQ(ConfigGridCellClick(server, *FConn, "admin", boolProp, "configsvr_prop_name", &lists)["editor"], "");
}

TEST_F(ConfigGridsDBTest, CandidateListsFromTheNewestEvents) {
  pqxx::connection log("dbname=" + FLogDB);
  {
    pqxx::work tx(log);
    tx.exec("INSERT INTO log_dex_events (lfue_exe_name, lfue_window_class, lfue_url_root) VALUES "
            "('old.exe', 'OldClass', 'http://old'), ('b.exe', '', NULL), ('a.exe', 'Cls', 'http://x'), "
            "('b.exe', 'Cls', '')");
    tx.commit();
  }
  TConfigCandidateLists all = ExtractConfigCandidateLists(log);
  EXPECT_EQ(all.ExeNames, "a.exe;b.exe;old.exe");
  EXPECT_EQ(all.WindowClasses, "Cls;OldClass");
  EXPECT_EQ(all.URLRoots, "http://old;http://x");
  TConfigCandidateLists recent = ExtractConfigCandidateLists(log, 3);
  EXPECT_EQ(recent.ExeNames, "a.exe;b.exe");
  EXPECT_EQ(recent.URLRoots, "http://x");
}

TEST_F(ConfigGridsDBTest, TestReportStoresNothing) {
  pqxx::connection log("dbname=" + FLogDB);
  {
    pqxx::work tx(log);
    tx.exec("INSERT INTO log_dex_events (lfue_exe_name, lfue_event_time) VALUES ('word.exe', '2026-12-16 12:00:00')");
    tx.commit();
  }
  TConfigServer props(*FConn);
  std::string html, error;
  const TDateTime end = EncodeDateTime(2026, 12, 17), start = EncodeDateTime(2026, 12, 10);
  ASSERT_TRUE(TestReportTemplate(log, props,
                                 "<h1>Test</h1><!--{{ SELECT lfue_exe_name FROM log_dex_events WHERE lfue_event_time "
                                 "&gt;= $PeriodStart$ }}-->",
                                 end, start, html, error));
  EXPECT_EQ(error, "");
  EXPECT_NE(html.find("<h1>Test</h1>"), std::string::npos);
  EXPECT_NE(html.find("word.exe"), std::string::npos);
  pqxx::work tx(log);
  EXPECT_EQ(tx.exec1("SELECT count(*) FROM log_dex_reports")[0].as<int>(), 0);
}

}  // namespace
}  // namespace lmr
