#include <filesystem>
#include <map>

#include "ConfigServer.h"
#include "ConfigTablesTestDB.h"
#include "LmrHTMLReportExpander.h"
#include "LmrLib.h"

using namespace lmr;

namespace {

const char* const kStyle = "<style>table,th,td{border:1px solid black;}</style>";

// One database holding both the configuration and the log tables.
class HTMLReportDBTest : public testdb::TConfigTablesTest {
protected:
  void SetUp() override {
    testdb::TConfigTablesTest::SetUp();
    if (HasFatalFailure()) return;
    std::string script = testdb::ReadScript("Lmr_Database_Postgre_Log_DB_Definitions.sql");
    ASSERT_FALSE(script.empty());
    Sql(script);
    Sql("UPDATE config_server SET configsvr_prop_value = 'mail.lmr.test' WHERE configsvr_prop_name = 'SMTPHost'");
    Sql("UPDATE config_server SET configsvr_prop_value = 'hunter2' WHERE configsvr_prop_name = 'SMTPPassword'");
    Sql("INSERT INTO config_server (configsvr_enabled, configsvr_prop_name, configsvr_prop_value) VALUES "
        "(true, 'ReportCompany', 'Acme port $SMTPPortNo$'), (false, 'ReportOff', 'off'), "
        "(true, 'ReportEmpty', ''), (true, 'ReportLeak', 'pw=$SMTPPassword$')");
    FReadConn = std::make_unique<pqxx::connection>("dbname=" + FName);
    FProps = std::make_unique<TConfigServer>(*FConn);
    FExpander = std::make_unique<TLmrHTMLReportExpander>(*FReadConn);
  }
  void TearDown() override {
    FExpander.reset();
    FProps.reset();
    FReadConn.reset();
    testdb::TConfigTablesTest::TearDown();
  }

  struct TResult {
    bool Ok;
    std::string Intermediate, Report, Error;
  };
  TResult Run(const std::string& tmpl) {
    TResult r;
    r.Ok = FExpander->CreateLmrHTMLReport(tmpl, r.Intermediate, r.Report, r.Error, *FProps, FEnd, FStart);
    return r;
  }
  int TraceCount(const std::string& part) const {
    int n = 0;
    for (const auto& l : FDebug.Lines())
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }

  const TDateTime FStart = EncodeDateTime(2024, 2, 15);
  const TDateTime FEnd = EncodeDateTime(2024, 2, 16);
  std::unique_ptr<pqxx::connection> FReadConn;
  std::unique_ptr<TConfigServer> FProps;
  std::unique_ptr<TLmrHTMLReportExpander> FExpander;
};

}  // namespace

TEST_F(HTMLReportDBTest, SameQueryInTwoSectionsRunsOnceAndGivesTheSameTable) {
  const std::string sql = "SELECT random()::text AS r";
  TResult r = Run("<p>A</p><!--{{" + sql + "}}--><p>B</p><!--{{" + sql + "}}-->");
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Error, "");
  const std::string key = MD5OfString(sql);
  EXPECT_EQ(r.Intermediate, "<p>A</p><!--{{" + key + "}}--><p>B</p><!--{{" + key + "}}-->");
  EXPECT_EQ(TraceCount("xxxexpandedSQLQueryStringxxx - " + sql), 1);
  size_t a = r.Report.find("<p>A</p>") + 8, b = r.Report.find("<p>B</p>");
  ASSERT_LT(a, b);
  std::string first = r.Report.substr(a, b - a), second = r.Report.substr(b + 8);
  EXPECT_EQ(first.rfind(std::string(kStyle) + "<table><tr><th>r</th></tr><tr><td>0", 0), 0u) << first;
  EXPECT_EQ(first, second);
}

TEST_F(HTMLReportDBTest, SectionsPlaceholdersAndEntities) {
  Sql("INSERT INTO log_dex_events (lfue_computer_name, lfue_event_time, lfue_DXR) VALUES "
      "('<script>alert(1)</script>', '2024-02-15 10:00:00', 7.25), ('PC-2', '2024-02-17 10:00:00', 1)");
  const std::string tmpl =
      "<h1>&lt;b&gt;Daily&lt;/b&gt; $periodstart$ to $PERIODEND$ for $ReportCompany$</h1>"
      "<p>$smtphost$ $ReportOff$ $ReportEmpty$ $SMTPPassword$ $ReportLeak$ $NoSuchName$</p>"
      "<!--{{SELECT lfue_computer_name AS \"Computer\", lfue_DXR AS \"DXR\" FROM log_dex_events "
      "WHERE lfue_event_time &gt;= $PeriodStart$ AND lfue_event_time &lt; $PeriodEnd$}}-->"
      "<!--{{SELECT lfue_computer_name FROM log_dex_events WHERE false}}-->"
      "<!--{{SELECT '$SMTPPassword$' AS p, '$SMTPHost$' AS h}}-->";
  TResult r = Run(tmpl);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Report,
            "<h1><b>Daily</b> '2024-02-15 00:00:00' to '2024-02-16 00:00:00' for Acme port 587</h1>"
            "<p>$smtphost$ $ReportOff$ $ReportEmpty$ $SMTPPassword$ pw=$SMTPPassword$ $NoSuchName$</p>" +
                std::string(kStyle) +
                "<table><tr><th>Computer</th><th>DXR</th></tr>"
                "<tr><td>&lt;script&gt;alert(1)&lt;/script&gt;</td><td>7.25</td></tr></table>"
                "No Data Found" +
                kStyle +
                "<table><tr><th>p</th><th>h</th></tr><tr><td>$SMTPPassword$</td><td>mail.lmr.test</td></tr></table>");
  EXPECT_EQ(r.Report.find("hunter2"), std::string::npos);
  for (const auto& l : FDebug.Lines()) EXPECT_EQ(l.find("hunter2"), std::string::npos) << l;
}

TEST_F(HTMLReportDBTest, FailingSectionGivesNoDataFoundAndTheErrorText) {
  TResult r = Run("<p>x</p><!--{{SELEKT $PeriodStart$ &amp;amp; 1}}--><!--{{SELECT 1 AS one}}-->");
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Report, "<p>x</p>No Data Found" + std::string(kStyle) + "<table><tr><th>one</th></tr><tr><td>1</td></tr></table>");
  const std::string head =
      "CreateHTMLReportSectionFromSQL: Error: SQL Query 'SELEKT '2024-02-15 00:00:00' & 1' produced an execution "
      "error: 'ERROR:  syntax error at or near \"SELEKT\"";
  const std::string tail = "' SQL execution did not complete correctly. Pre-expanded SQL query: SELEKT $PeriodStart$ & 1";
  EXPECT_EQ(r.Error.rfind(head, 0), 0u) << r.Error;
  ASSERT_GE(r.Error.size(), tail.size());
  EXPECT_EQ(r.Error.substr(r.Error.size() - tail.size()), tail);
  EXPECT_EQ(Logged(1, head), 1);
}

TEST_F(HTMLReportDBTest, SectionsCannotWriteOrRunLong) {
  Sql("INSERT INTO log_dex_reports (DXRlog_report_name) VALUES ('keep')");
  const struct {
    const char* Name;
    std::string Sql;
    const char* ErrorPart;
  } cases[] = {
      {"delete", "DELETE FROM log_dex_reports RETURNING 1", "read-only transaction"},
      {"writing CTE", "WITH d AS (DELETE FROM log_dex_reports RETURNING 1) SELECT * FROM d", "read-only transaction"},
      {"second statement", "SELECT 1; DELETE FROM log_dex_reports", "cannot insert multiple commands"},
      {"commit first", "COMMIT; DELETE FROM log_dex_reports", "cannot insert multiple commands"},
      {"read-write switch", "SELECT set_config('transaction_read_only', 'off', false)", "read-write"},
      {"time-out", "SELECT pg_sleep(30)", "statement timeout"},
  };
  FExpander->SetStatementTimeoutMs(200);
  for (const auto& c : cases) {
    TResult r = Run("<!--{{" + c.Sql + "}}-->");
    EXPECT_TRUE(r.Ok) << c.Name;
    EXPECT_EQ(r.Report, "No Data Found") << c.Name;
    EXPECT_NE(r.Error.find(c.ErrorPart), std::string::npos) << c.Name << ": " << r.Error;
    EXPECT_EQ(Value("SELECT count(*) FROM log_dex_reports"), "1") << c.Name;
  }
}

TEST_F(HTMLReportDBTest, NullsAndTypesInCells) {
  TResult r = Run(
      "<!--{{SELECT NULL::text AS t, NULL::integer AS i, NULL::boolean AS b, NULL::timestamp AS ts, "
      "true AS yes, 42::bigint AS big, 0.1::real AS f4, 2.50::numeric AS n, "
      "'2024-02-15 13:45:30'::timestamp AS at}}-->");
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Report, std::string(kStyle) +
                          "<table><tr><th>t</th><th>i</th><th>b</th><th>ts</th><th>yes</th><th>big</th><th>f4</th>"
                          "<th>n</th><th>at</th></tr>"
                          "<tr><td></td><td>0</td><td>False</td><td></td><td>True</td><td>42</td><td>0.1</td>"
                          "<td>2.5</td><td>2024/02/15 13:45:30</td></tr></table>");
}

TEST_F(HTMLReportDBTest, TemplateWithoutSectionsKeepsItsPlaceholders) {
  TResult r = Run("<p>&lt;i&gt;$PeriodStart$ $SMTPHost$&nbsp;<!--{{ }}--><!--{{SELECT 1</p>");
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Report, "<p><i>$PeriodStart$ $SMTPHost$ <!--{{ }}--><!--{{SELECT 1</p>");
  EXPECT_EQ(r.Error, "");
}

TEST_F(HTMLReportDBTest, SqlTextOutsideItsSectionIsLeftAlone) {
  TResult r = Run("<p>Query: select 1 as one</p><!--{{SELECT 1 AS one}}-->");
  EXPECT_EQ(r.Report, "<p>Query: select 1 as one</p>" + std::string(kStyle) +
                          "<table><tr><th>one</th></tr><tr><td>1</td></tr></table>");
}

TEST_F(HTMLReportDBTest, ShippedTemplatesRunOnTheSchema) {
  Sql("INSERT INTO log_dex_events (lfue_event_type, lfue_event_time, lfue_local_event_time, lfue_computer_name, "
      "lfue_username, lfue_exe_name, lfue_url_root, lfue_window_title, lfue_active_time, lfue_user_wait_time, "
      "lfue_cursor_wait_time, lfue_app_response_time, lfue_window_not_responding_time, lfue_DXR, "
      "lfue_cpu_bottleneck_detected, lfue_resource_bottleneck_count) VALUES "
      "('ActiveTime', '2024-02-15 09:00:00', '2024-02-15 10:00:00', 'PC-1', 'ann', 'excel.exe', '', 'Book1', "
      "120, 12, 2, 8, 2, 10, true, 1), "
      "('ActiveTime', '2024-02-15 11:00:00', '2024-02-15 12:00:00', 'PC-2', 'bob', 'chrome.exe', 'https://x.test', "
      "'X', 60, 3, 1, 2, 0, 5, false, 0)");
  int templates = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LMR_REPORTS_DIR)) {
    if (entry.path().extension() != ".REPORT_TEMPLATE") continue;
    ++templates;
    std::string text, error;
    ASSERT_TRUE(ReadReportTemplateFile(entry.path().string(), text, error)) << error;
    TResult r = Run(text);
    EXPECT_TRUE(r.Ok) << entry.path();
    EXPECT_EQ(r.Error, "") << entry.path();
    EXPECT_NE(r.Report.find("<td>PC-1</td>"), std::string::npos) << entry.path() << "\n" << r.Report;
    EXPECT_EQ(r.Report.find("<!--{{"), std::string::npos) << entry.path();
    EXPECT_EQ(r.Report.find("$Period"), std::string::npos) << entry.path();
  }
  EXPECT_GE(templates, 2);
}
