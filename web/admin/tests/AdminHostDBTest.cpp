#include <gtest/gtest.h>

#include <cstdio>
#include <pqxx/pqxx>

#include "AdminAppModule.h"
#include "AdminMainModule.h"
#include "MainModule.h"
#include "WorkbenchTestDB.h"

using namespace lmr;
using nlohmann::json;

namespace {

class AdminHostTest : public webtest::TWebServerDBTest {
protected:
  void Start() { StartServer(ServerSettings(AdminServerSettings()), RegisterAdminFrame); }
  static std::vector<std::string> Captions(const json& tabs) {
    std::vector<std::string> v;
    for (const auto& t : tabs) v.push_back(t["caption"]);
    return v;
  }
};

}  // namespace

TEST_F(AdminHostTest, StartPageLogonAndFrame) {
  Start();
  webtest::TBrowser b(FServer->Port());
  const auto start = b.Get("/");
  EXPECT_EQ(start.Status, 200);
  EXPECT_NE(start.Body.find("Admin App"), std::string::npos);
  json s = WaitReady(b);
  EXPECT_EQ(s["logonCaption"], "Lumarel (Lmr) - Admin App - Logon");
  EXPECT_FALSE(s.contains("startupMessage"));

  EXPECT_EQ(b.PostJson("/api/logon", {{"username", "nobody"}, {"password", "x"}})["message"], "Unknown username");
  EXPECT_EQ(b.PostJson("/api/logon", {{"username", "admin"}, {"password", "x"}})["message"],
            "Unrecognised username or password");
  EXPECT_EQ(b.Get("/api/frame").Status, 401);
  ASSERT_EQ(b.PostJson("/api/logon", {{"username", "Admin"}, {"password", "adm-first"}})["user"], "admin");

  const json frame = b.GetJson("/api/frame");
  EXPECT_EQ(frame["caption"], "Lumarel (Lmr) - Admin App");
  EXPECT_EQ(frame["frameModule"], "admin/js/AdminFrame.js");
  EXPECT_EQ(Captions(frame["tabs"]), (std::vector<std::string>{"Lmr Configuration", "Raw DEX Event Data Viewer"}));
  EXPECT_EQ(Captions(frame["tabs"][0]["pages"]),
            (std::vector<std::string>{"Alert Config.", "Summary Config.", "Recipient Config.", "Report Config.",
                                      "Server Config.", "Endpoint Config.", "Bulk Export Config."}));
  std::vector<std::string> items;
  for (const auto& i : frame["menus"][0]["items"]) items.push_back(i["caption"]);
  EXPECT_EQ(frame["menus"][0]["caption"], "&File");
  EXPECT_EQ(items, (std::vector<std::string>{"&Validate Lmr Server Configuration ", "&Restart Lmr Services",
                                             "Clear Data Log Database", "About", "E&xit"}));

  auto super = LoggedOn("super");
  EXPECT_EQ(DebugSettings().ProgramName, "LmrAdminApp");
  EXPECT_TRUE(DebugSettings().HideEnteringLeaving);
  EXPECT_EQ(Captions(super->GetJson("/api/frame")["tabs"]),
            (std::vector<std::string>{"Lmr Configuration", "Lmr Server Setup", "Raw DEX Event Data Viewer"}));
}

TEST_F(AdminHostTest, SetupPageAndInfrastructureRowsForSuperOnly) {
  Start();
  auto admin = LoggedOn("admin");
  auto super = LoggedOn("super");
  const auto serverValue = [&](const std::string& name) {
    return ConfigValue("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = '" + name + "'");
  };

  EXPECT_EQ(admin->Get("/api/page/tabLmrServerSetup").Status, 403);
  const auto setup = super->Get("/api/page/tabLmrServerSetup");
  EXPECT_EQ(setup.Status, 200);
  EXPECT_EQ(json::parse(setup.Body)["caption"], "Lmr Server Setup");
  // Any route under the set-up page is refused to admin, whoever registered it.
  FServer->AddGet("/api/page/tabLmrServerSetup/Extra", [](TWebContext&) { return json{{"x", 1}}; });
  EXPECT_EQ(admin->Get("/api/page/tabLmrServerSetup/Extra").Status, 403);
  EXPECT_EQ(super->Get("/api/page/tabLmrServerSetup/Extra").Status, 200);

  const std::string infra = "WebServiceStagingFileInterval";
  const auto refused = admin->Post("/api/admin/SetConfigServerProperty", {{"name", infra}, {"value", "9"}});
  EXPECT_EQ(refused.Status, 403);
  EXPECT_EQ(serverValue(infra), "5");
  EXPECT_EQ(admin->Post("/api/admin/SetConfigServerProperty", {{"name", "webservicestagingfileinterval"}, {"value", "9"}}).Status, 403);
  EXPECT_EQ(admin->Post("/api/admin/SetConfigEndPointProperty", {{"name", "LmrWebServiceURL"}, {"value", "http://x"}}).Status, 403);
  EXPECT_EQ(ConfigValue("SELECT configep_prop_value FROM config_endpoint WHERE configep_prop_name = 'LmrWebServiceURL'"),
            "http://127.0.0.1:86");

  EXPECT_EQ(admin->PostJson("/api/admin/SetConfigServerProperty", {{"name", "SMTPHost"}, {"value", "mail.local"}})["ok"], true);
  EXPECT_EQ(serverValue("SMTPHost"), "mail.local");
  EXPECT_EQ(super->PostJson("/api/admin/SetConfigServerProperty", {{"name", infra}, {"value", "9"}})["ok"], true);
  EXPECT_EQ(serverValue(infra), "9");

  // A POST from another origin changes nothing.
  EXPECT_EQ(super->Post("/api/admin/SetConfigServerProperty", {{"name", infra}, {"value", "7"}}, "http://evil.test").Status, 403);
  EXPECT_EQ(serverValue(infra), "9");
}

TEST_F(AdminHostTest, SessionModuleQueriesAndProperties) {
  Start();
  LogValue("INSERT INTO log_dex_events (lfue_event_time) SELECT timestamp '2026-01-01' + n * interval '1 minute' "
           "FROM generate_series(1, 205) AS n");
  TUniMainModule m(MainModuleEnv());
  std::atomic<bool> cancel{false};
  ASSERT_TRUE(m.Create(cancel));

  const pqxx::result events = QueryDEXEventView(m);
  ASSERT_EQ(events.size(), 200u);
  EXPECT_EQ(std::string(events[0]["lfue_event_time"].c_str()), "2026-01-01 03:25:00");
  EXPECT_EQ(std::string(events[199]["lfue_event_time"].c_str()), "2026-01-01 00:06:00");

  EXPECT_EQ(GetConfigEndPointProperty(m, "lmrwebserviceurl"), "http://127.0.0.1:86");
  EXPECT_EQ(GetConfigServerProperty(m, "WebServiceStagingFileFolder"), "");  // disabled row
  EXPECT_EQ(GetConfigServerProperty(m, "NoSuchProperty"), "");
  std::string error;
  EXPECT_TRUE(SetConfigEndPointProperty(m, "LmrWebServiceURL", "http://127.0.0.1:87", error)) << error;
  EXPECT_EQ(GetConfigEndPointProperty(m, "LmrWebServiceURL"), "http://127.0.0.1:87");
  EXPECT_EQ(ConfigPropertySection(m, TPropertyTable::Endpoint, "LMRWEBSERVICEURL"), "Infrastructure");
  EXPECT_EQ(ConfigPropertySection(m, TPropertyTable::Server, "SMTPHost"), "SMTP");

  // A failing write is reported; a password's value never reaches the log.
  m.LmrConfigDBConnRW.Disconnect();
  EXPECT_FALSE(SetConfigServerProperty(m, "SMTPPassword", "s3cret-pw", error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Logged(etError, "SetConfigServerProperty: SMTPPassword=********  Error: "), 1);
  EXPECT_EQ(Logged(etError, "s3cret-pw"), 0);

  EXPECT_EQ(ConfigEndpointSQLForUser("admin"),
            "select * from config_endpoint where configep_prop_section <> 'Infrastructure' order by "
            "configep_prop_section, configep_prop_name ");
  EXPECT_EQ(ConfigServerSQLForUser("super"),
            "select * from config_server order by configsvr_prop_section, configsvr_prop_name ");
}

TEST_F(AdminHostTest, SQLEditorRunsOneReadOnlyQueryWithACap) {
  CreateReaderRole();
  Start();
  LogValue("CREATE TABLE sql_test_rows (x text); INSERT INTO sql_test_rows VALUES ('<b>one</b>'), ('two'), ('three')");
  ConfigValue("UPDATE config_server SET configsvr_prop_value = 'pw-123' WHERE configsvr_prop_name = 'SMTPPassword'");
  auto admin = LoggedOn("admin");
  const std::string base = "/api/admin/dialogs/SQLPropertyEditor/";

  const json init = admin->PostJson(base + "Initialise", {{"name", "confacheck_check_sql_or_function"}, {"sql", "x"}});
  EXPECT_EQ(init["caption"], "Lmr SQL Property Editor for: confacheck_check_sql_or_function");
  EXPECT_EQ(init["sql"], "x");

  const auto run = [&](const std::string& sql) {
    return admin->PostJson(base + "ExecuteSQL",
                           {{"sql", sql}, {"periodStart", "2026-01-01T00:00:00"}, {"periodEnd", "2026-01-08T00:00:00"}});
  };
  json r = run("<!--{{select x from sql_test_rows where x <> 'three' order by x}}-->");
  const std::string html = r["html"];
  EXPECT_EQ(html.rfind("<h1>Lumarel Lmr - SQL Query Test Tool</h1>\r\n", 0), 0u) << html;
  EXPECT_NE(html.find("&lt;b&gt;one&lt;/b&gt;"), std::string::npos) << html;
  EXPECT_EQ(html.find("<b>one"), std::string::npos);
  EXPECT_EQ(r["expandedSQL"], "select x from sql_test_rows where x <> 'three' order by x");
  EXPECT_EQ(r["error"], "");

  // Anything but one read-only query is refused with a plain message, whether we see it first or PostgreSQL does.
  for (const char* refused : {"DELETE FROM sql_test_rows", " /* x */ (UPDATE sql_test_rows SET x = 'y')",
                              "-- note\ninsert into sql_test_rows values ('four')", "select 1; DELETE FROM sql_test_rows",
                              "WITH d AS (DELETE FROM sql_test_rows RETURNING x) SELECT * FROM d",
                              "select * from sql_test_rows for update", "select 1 into new_table"}) {
    r = run(refused);
    EXPECT_EQ(r["error"], "The SQL editor runs only one read-only query (SELECT, WITH, VALUES or TABLE). "
                          "The statement was not run.") << refused;
    EXPECT_EQ(r["html"], "<h1>Lumarel Lmr - SQL Query Test Tool</h1>\r\nNo Data Found") << refused;
  }
  EXPECT_EQ(LogValue("SELECT count(*) FROM sql_test_rows"), "3");
  // A mistake in a query keeps the database's own words.
  r = run("select nosuchcolumn from sql_test_rows");
  EXPECT_NE(r["error"].get<std::string>().find("CreateHTMLReportSectionFromSQL: Error: SQL Query '"), std::string::npos);
  EXPECT_NE(r["error"].get<std::string>().find("nosuchcolumn"), std::string::npos);

  r = run("select '$PeriodStart$' as s, '$SMTPPassword$' as p");
  EXPECT_EQ(r["expandedSQL"].get<std::string>().find("pw-123"), std::string::npos);
  EXPECT_NE(r["expandedSQL"].get<std::string>().find("$SMTPPassword$"), std::string::npos);

  r = run("select n from generate_series(1, 1005) as n");
  EXPECT_EQ(r["capped"], true);
  const std::string capped = r["html"];
  EXPECT_NE(capped.find(">1000<"), std::string::npos);
  EXPECT_EQ(capped.find(">1001<"), std::string::npos);
  EXPECT_NE(capped.find("Only the first 1000 rows are shown."), std::string::npos);

  r = run("select pg_sleep(0)");
  EXPECT_EQ(r["error"], "");

  // The statement runs as a role that reads the log tables and nothing else.
  r = run("select count(*) from log_dex_events");
  EXPECT_EQ(r["error"], "");
  EXPECT_NE(r["html"].get<std::string>().find(">0<"), std::string::npos) << r["html"];
  struct {
    const char* Sql;
    const char* Refusal;
  } refusals[] = {
      {"select * from pg_shadow", "permission denied for view pg_shadow"},
      {"select pg_read_file('ServerConfig.json')", "permission denied for function pg_read_file"},
      {"select lo_import('/etc/hostname')", "permission denied for function lo_import"},
      {"select lo_export(1, '/tmp/lmr-sql-editor-test')", "permission denied for function lo_export"},
      {"select lo_from_bytea(0, 'x')", "permission denied for function lo_from_bytea"},
      {"select configauth_password from config_authentication", "relation \"config_authentication\" does not exist"},
  };
  for (const auto& c : refusals) {
    r = run(c.Sql);
    const std::string error = r["error"];
    EXPECT_EQ(error.rfind("CreateHTMLReportSectionFromSQL: Error: SQL Query '", 0), 0u) << c.Sql;
    EXPECT_NE(error.find(c.Refusal), std::string::npos) << error;
    EXPECT_EQ(r["html"], "<h1>Lumarel Lmr - SQL Query Test Tool</h1>\r\nNo Data Found") << c.Sql;
  }
  EXPECT_EQ(LogValue("SELECT count(*) FROM pg_largeobject_metadata"), "0");
  EXPECT_EQ(admin->Post(base + "ExecuteSQL", {{"sql", "select 1"}, {"periodStart", "x"}, {"periodEnd", ""}}).Status, 400);
}

TEST_F(AdminHostTest, DialogRoutes) {
  Start();
  auto admin = LoggedOn("admin");
  const std::string base = "/api/admin/dialogs/";
  json r = admin->PostJson(base + "ListPropertyEditor/Initialise",
                           {{"name", "ExeList"}, {"items", "b;a"}, {"separator", ";"}, {"candidates", "A;c"}});
  EXPECT_EQ(r["caption"], "Lmr List Property Editor for: ExeList");
  EXPECT_EQ(r["rows"], json::parse(R"([{"ID":1,"Selected":true,"Item":"a"},{"ID":2,"Selected":true,"Item":"b"},
                                       {"ID":3,"Selected":false,"Item":"c"}])"));
  EXPECT_EQ(admin->PostJson(base + "ListPropertyEditor/OK", {{"separator", ";"}, {"rows", r["rows"]}})["value"], "a;b");
  EXPECT_EQ(admin->Post(base + "ListPropertyEditor/OK", {{"rows", "x"}}).Status, 400);

  r = admin->PostJson(base + "DateTimeEditor/Initialise", {{"name", "LastRun"}, {"value", "2026-01-02T10:20:30Z"}});
  EXPECT_EQ(r["picker"], "2026-01-02T10:20:30");
  EXPECT_EQ(admin->PostJson(base + "DateTimeEditor/OK", {{"name", "LastRun"}, {"value", "2026-01-02T10:20:30Z"},
                                                         {"picker", "2026-01-02T10:20:30"}})["value"],
            "2026-01-02T10:20:30Z");

  webtest::TBrowser anonymous(FServer->Port());
  WaitReady(anonymous);
  EXPECT_EQ(anonymous.Post(base + "ListPropertyEditor/Initialise", {{"name", "x"}}).Status, 401);
}

TEST_F(AdminHostTest, MissingSettingsFileIsReported) {
  std::remove((FDir + "ServerConfig.json").c_str());
  TMainModuleEnv env = MainModuleEnv();
  env.CheckAvailable = [](const TLmrServerJSONConfig&, std::string& err) { err.clear(); };
  TUniMainModule m(env);
  std::atomic<bool> cancel{false};
  ASSERT_TRUE(m.Create(cancel));
  EXPECT_EQ(m.FStartupMessage, "TUniMainModule.LoadServerJSONConfigFile Error: ServerConfig.json file missing: " +
                                   FDir + "ServerConfig.json");
  EXPECT_EQ(Logged(etError, "TUniMainModule.LoadServerJSONConfigFile:  Error: ServerConfig.json file missing: "), 1);

  TLmrAdminAppModule service([&] {
    TWebServerSettings s = AdminServerSettings();
    s.BindAddress = "127.0.0.1";
    s.Port = 0;
    s.AppFolder = FDir;
    s.ModuleEnv = env;
    s.Platform = platform::SystemPlatform();
    return s;
  }());
  bool started = true;
  service.Start(started);
  ASSERT_TRUE(started) << service.LastError();
  EXPECT_EQ(Logged(etError, "TLmrAdminAppModule.ServiceStart Error: ServerConfig.json file missing: " + FDir), 1);
  webtest::TBrowser b(service.Server()->Port());
  const json s = WaitReady(b);
  EXPECT_EQ(s["startupMessage"], "TUniMainModule.LoadServerJSONConfigFile Error: ServerConfig.json file missing: " +
                                     FDir + "ServerConfig.json");
  bool stopped = false;
  service.Stop(stopped);
}

TEST_F(AdminHostTest, LogonLimitSuspensionAndLocalOnly) {
  Start();
  ConfigValue("UPDATE config_authentication SET configauth_max_failed_logon_limit = 1, "
              "configauth_logon_suspended_duration = 15 WHERE configauth_username = 'super'");
  webtest::TBrowser b(FServer->Port());
  ASSERT_EQ(WaitReady(b)["state"], "logon");
  const auto logon = [&](const std::string& pw) {
    return b.PostJson("/api/logon", {{"username", "super"}, {"password", pw}})["message"].get<std::string>();
  };
  EXPECT_EQ(logon("wrong"), "Unrecognised username or password");
  EXPECT_EQ(logon("wrong"), "Unrecognised username or password");  // above the limit: suspended
  EXPECT_EQ(logon("sup-first"), "Logons suspended");
  EXPECT_EQ(b.GetJson("/api/session")["state"], "logon");
  FClock.Advance(15 * 60000);
  EXPECT_EQ(b.PostJson("/api/logon", {{"username", "super"}, {"password", "sup-first"}})["ok"], true);

  // The test client comes from 127.0.0.1, the one address a local-only account is let in from.
  ConfigValue("UPDATE config_authentication SET configauth_local_logons_only = true");
  webtest::TBrowser local(FServer->Port());
  WaitReady(local);
  EXPECT_EQ(local.PostJson("/api/logon", {{"username", "admin"}, {"password", "adm-first"}})["ok"], true);
}
