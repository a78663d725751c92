// LmrWebService and LmrDBService run as processes on real time against the throwaway cluster:
// a period's alerts and report count the events that reach the intake in its last seconds, from
// endpoints in any time zone; a report written late is mailed once (to the loopback SMTP server);
// a rolling recalculation gives the rows a fresh build gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ConfigValueConv.h"
#include "HttpClient.h"
#include "LmrDateConvLib.h"
#include "LmrEvent.h"
#include "ServerInstall.h"
#include "SmtpTestServer.h"

using namespace lmr;
using namespace lmr::e2e;
namespace lt = lmr::platform::testing;

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// "yyyy-mm-dd hh:mm:ss" of a UTC epoch millisecond value.
std::string UtcText(int64_t ms) {
  return configvalue::DateTimeToTimestampText(ConvEpochTimeMilliToUTCDateTime(ms)).substr(0, 19);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class PeriodCloseE2ETest : public TServerProgramsTest {
protected:
  void SetUp() override { SetUpPrograms("period", {"LmrDBService", "LmrWebService"}); }

  std::filesystem::path ReportsFolder() const { return FInstall.Root / "appdata" / "Lumarel" / "LmrData" / "Reports"; }

  pqxx::result Cfg(const std::string& sql) { return Sql(FInstall.ConfigDB, sql); }
  pqxx::result LogSql(const std::string& sql) { return Sql(FInstall.LogDB, sql); }
  std::string LogValue(const std::string& sql) { return testdb::FirstValueText(LogSql(sql)); }
  void SetServer(const std::string& name, const std::string& value) { FInstall.SetServer(name, value); }

  // The database service creates both databases, then stops so the test can set them up.
  void CreateDatabases() {
    const pid_t db = Start("LmrDBService");
    ASSERT_TRUE(WaitUntil([&] { return LogSql("SELECT count(*) FROM log_dex_events")[0][0].as<int>() == 0; }, 90))
        << Log("LmrDBService");
    ASSERT_TRUE(WaitUntil([&] { return !Cfg("SELECT 1 FROM config_endpoint").empty(); }, 30));
    ASSERT_EQ(Stop(db), 0);
  }
  // The intake on a free port; returns once it answers.
  void StartIntake() {
    FPort = FreeLoopbackPort();
    Cfg("UPDATE config_endpoint SET configep_prop_value = 'http://127.0.0.1:" + std::to_string(FPort) +
        "' WHERE configep_prop_name = 'LmrWebServiceURL'");
    Start("LmrWebService");
    ASSERT_TRUE(WaitUntil(
        [&] {
          platform::THttpClientRequest r;  // refused without storing anything
          r.Method = "POST";
          r.Url = "http://127.0.0.1:" + std::to_string(FPort) + "/";
          r.Query = {{"LmrDataFile", "probe.txt"}};
          r.Body = "{}";
          return platform::HttpRequest(r).Status == 200;
        },
        60))
        << Log("LmrWebService");
  }
  // One event as an endpoint agent uploads it.
  void Post(const std::string& computer, int bias, const std::string& user, const std::string& exe, int64_t epochMs,
            float activeTime = 10) {
    TLmrEvent e;
    e.FEventType = "ActiveTime";
    e.FEpochTimestamp = epochMs;
    e.FTimeZoneBias = bias;
    e.FComputerName = computer;
    e.FUserDomainName = "DOM";
    e.FUsername = user;
    e.FExeName = exe;
    e.FActiveTime = activeTime;
    e.FCursorWaitTime = 1;
    platform::THttpClientRequest r;
    r.Method = "POST";
    r.Url = "http://127.0.0.1:" + std::to_string(FPort) + "/";
    r.Query = {{"LmrDataFile", "DataOutput-" + std::to_string(++FUploads) + ".json"},
               {"TimeZoneBias", std::to_string(bias)}};
    r.Body = e.ToJSON();
    const auto reply = platform::HttpRequest(r);
    ASSERT_EQ(reply.Status, 200) << reply.Error;
    ASSERT_EQ(reply.Reason, "OK");
  }

  int FPort = 0;
  int FUploads = 0;
};

TEST_F(PeriodCloseE2ETest, EventsOfAMinutesLastTwoSecondsAreInItsAlertsAndReportFromEveryTimeZone) {
  CreateDatabases();
  // Staging files are handed over 20 s after they are started, well after the 2 s settle time.
  SetServer("WebServiceStagingFileInterval", "20");
  SetServer("DBServicePeriodSettleTime", "2");
  const std::string since = UtcText(NowMs() / 60000 * 60000);
  for (const char* computer : {"pc-utc", "pc-west"})
    Cfg("INSERT INTO config_dex_alert_check_definitions (confacheck_alert_name, confacheck_description, "
        "confacheck_check_frequency, confacheck_check_frequency_unit, confacheck_last_check_time, "
        "confacheck_check_sql_or_function, confacheck_alert_event_count_threshold) VALUES ('Slow " +
        std::string(computer) + "', 'Slow $AlertActualValue$', 1, 'minute', " + Quoted(since) +
        ", 'SELECT lfue_logon_id, lfue_exe_name, lfue_url_root FROM log_dex_events WHERE lfue_computer_name = ''" +
        computer + "'' AND lfue_exe_name = ''slow.exe'' AND lfue_event_time > $PeriodStart$ AND lfue_event_time <= "
        "$PeriodEnd$', '1')");
  Cfg("INSERT INTO config_dex_report_writer_definitions (confreport_report_name, confreport_report_description, "
      "confreport_report_template_name, confreport_check_frequency, confreport_check_frequency_unit, "
      "confreport_last_check_time) VALUES ('Minute', 'Minute report', 'DailyDXRSummaryByComputer.REPORT_TEMPLATE', 1, "
      "'minute', " + Quoted(since) + ")");
  // A template the administrator edited stays as it is; the shipped ones not there yet are installed.
  std::filesystem::create_directories(ReportsFolder());
  std::ofstream(ReportsFolder() / "TopWaitsByApplication.REPORT_TEMPLATE") << "<p>edited</p>";

  Start("LmrDBService");
  StartIntake();

  // The events reach the intake in the last two seconds of a minute.
  int64_t end = (NowMs() / 60000 + 1) * 60000;
  if (end - NowMs() < 5000) end += 60000;
  std::this_thread::sleep_until(std::chrono::system_clock::time_point(std::chrono::milliseconds(end - 1900)));
  for (const auto& [computer, bias, user] :
       {std::tuple<const char*, int, const char*>{"pc-utc", 0, "anna"}, {"pc-west", -5, "will"}}) {
    for (int i = 0; i < 3; ++i) Post(computer, bias, user, "slow.exe", NowMs());
    for (int i = 0; i < 2; ++i) Post(computer, bias, user, "word.exe", NowMs());
  }
  ASSERT_LT(NowMs(), end) << "the events were not posted within the minute";

  const std::string periodEnd = Quoted(UtcText(end));
  ASSERT_TRUE(WaitUntil(
      [&] {
        return LogSql("SELECT 1 FROM log_dex_alerts WHERE uxalog_alert_check_period_end = " + periodEnd).size() == 2;
      },
      120))
      << Log("LmrDBService");
  // Each endpoint's matches, and the same totals of the whole minute for both.
  EXPECT_EQ(LogValue("SELECT string_agg(uxalog_alert_name || ': ' || uxalog_alert_event_count || ' of ' || "
                     "uxalog_total_no_of_events || ', users ' || uxalog_total_no_of_users || ', apps ' || "
                     "uxalog_total_no_of_desktop_apps, '; ' ORDER BY uxalog_alert_name) FROM log_dex_alerts WHERE "
                     "uxalog_alert_check_period_end = " + periodEnd),
            "Slow pc-utc: 3 of 10, users 2, apps 2; Slow pc-west: 3 of 10, users 2, apps 2");
  ASSERT_TRUE(WaitUntil(
      [&] { return LogSql("SELECT 1 FROM log_dex_reports WHERE dxrlog_report_timestamp = " + periodEnd).size() == 1; },
      60))
      << Log("LmrDBService");
  // Events, computers, users of the minute.
  EXPECT_THAT(LogValue("SELECT dxrlog_report_text FROM log_dex_reports WHERE dxrlog_report_timestamp = " + periodEnd),
              ::testing::HasSubstr("<tr><td>10</td><td>2</td><td>2</td>"));
  EXPECT_EQ(ReadText(ReportsFolder() / "TopWaitsByApplication.REPORT_TEMPLATE"), "<p>edited</p>");
  EXPECT_EQ(ReadText(ReportsFolder() / "ResourceBottlenecksByComputer.REPORT_TEMPLATE"),
            ReadText(FInstall.Root / "bin" / "Reports" / "ResourceBottlenecksByComputer.REPORT_TEMPLATE"));
}

// The body of a message, quoted-printable soft breaks and escapes taken out.
std::string MailBody(const std::string& message) {
  const std::string text = message.substr(std::min(message.size(), message.find("\r\n\r\n") + 4));
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=' || i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
      if (text.compare(i, 3, "=\r\n") == 0) i += 2;
      else out += text[i];
    } else {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

TEST_F(PeriodCloseE2ETest, ReportsWrittenAfterTheRecipientPassedTheirPeriodAreMailedOnce) {
  lt::TSmtpTestServer smtp(lt::TSmtpTestServerOptions{});
  std::string error;
  ASSERT_TRUE(smtp.Start(error)) << error;
  CreateDatabases();
  SetServer("DBServicePeriodSettleTime", "2");
  SetServer("SMTPHost", "127.0.0.1");
  SetServer("SMTPPortNo", std::to_string(smtp.Port()));
  SetServer("SMTPFromAddress", "lumarel@example.test");
  // As after a restart: both threads catch up three minutes, the report writer slowly.
  const int64_t minute = NowMs() / 60000 * 60000;
  const std::string since = Quoted(UtcText(minute - 3 * 60000));
  Cfg("INSERT INTO config_dex_report_writer_definitions (confreport_report_name, confreport_report_description, "
      "confreport_report_template_name, confreport_event_count_query, confreport_report_if_no_data, "
      "confreport_check_frequency, confreport_check_frequency_unit, confreport_last_check_time) VALUES ('Late', "
      "'Late report', 'DailyDXRSummaryByComputer.REPORT_TEMPLATE', 'SELECT count(*) FROM pg_sleep(4)', true, 1, "
      "'minute', " + since + ")");
  Cfg("INSERT INTO config_recipient_check_definitions (confrecip_recipient_name, confrecip_recipient_email_addresses, "
      "confrecip_alert_and_report_name_match_list, confrecip_check_frequency, confrecip_check_frequency_unit, "
      "confrecip_last_check_time) VALUES ('Ops', 'ops@example.test', 'Late', 1, 'minute', " + since + ")");
  Start("LmrDBService");

  // The recipient passes the three minutes before their reports are written.
  const std::string caughtUp = "SELECT 1 FROM config_recipient_check_definitions WHERE confrecip_last_check_time >= " +
                               Quoted(UtcText(minute));
  ASSERT_TRUE(WaitUntil([&] { return !Cfg(caughtUp).empty(); }, 90)) << Log("LmrDBService");
  EXPECT_LT(std::stoi(LogValue("SELECT count(*) FROM log_dex_reports")), 3);

  // They go out with the recipient's next minute, each once, with any report written since.
  ASSERT_TRUE(WaitUntil([&] { return smtp.Messages().size() >= 3; }, 100)) << Log("LmrDBService");
  const std::string mark = "SELECT coalesce(max(confrecipmark_last_dxrlog_id), 0) FROM config_recipient_report_marks";
  ASSERT_TRUE(WaitUntil([&] { return Cfg(mark)[0][0].as<int64_t>() >= 3; }, 30));
  const std::string mailed = std::to_string(Cfg(mark)[0][0].as<int64_t>());
  std::multiset<std::string> periods, written;
  for (const auto& m : smtp.Messages()) {
    const std::string body = MailBody(m.Data);
    const size_t at = body.find("Period (UTC): ");
    ASSERT_NE(at, std::string::npos) << body;
    periods.insert(body.substr(at, body.find("</p>", at) - at));
  }
  for (const auto& r : LogSql("SELECT dxrlog_report_period_start, dxrlog_report_period_end FROM log_dex_reports "
                              "WHERE dxrlog_id <= " + mailed))
    written.insert("Period (UTC): " + Quoted(r[0].c_str()) + " to " + Quoted(r[1].c_str()));
  EXPECT_EQ(periods, written);
  EXPECT_EQ(std::set<std::string>(periods.begin(), periods.end()).size(), periods.size());
  for (int i = 3; i >= 1; --i)
    EXPECT_EQ(periods.count("Period (UTC): " + Quoted(UtcText(minute - i * 60000)) + " to " +
                            Quoted(UtcText(minute - (i - 1) * 60000))),
              1u);
}

TEST_F(PeriodCloseE2ETest, RollingRecalculationEqualsAFreshBuild) {
  CreateDatabases();
  SetServer("WebServiceStagingFileInterval", "1");
  SetServer("DBServiceRollingSummariesLoopDelay", "1");
  Cfg("INSERT INTO config_dex_summary_definitions (confsum_summary_name, confsum_summary_type, "
      "confsum_summary_entity_type, confsum_summary_entity_name_match, confsum_summary_description, "
      "confsum_summary_last_summary_time) VALUES ('By computer', 'Rolling', 'ComputerName', '*', 'd', '2024-01-01'), "
      "('By user', 'Rolling', 'UserName', '*', 'd', '2024-01-01')");
  const pid_t db = Start("LmrDBService");
  StartIntake();
  const auto at = [](const char* time) {
    return DateTimeToEpochMilli(configvalue::TimestampTextToDateTime(std::string("2025-06-01 ") + time));
  };
  const auto summarised = [&](int events) {
    return WaitUntil(
        [&] {
          return LogSql("SELECT count(*) FROM log_dex_events")[0][0].as<int>() == events &&
                 LogSql("SELECT count(*) FROM log_dex_summary_marks WHERE summark_last_lfue_id >= " +
                        std::to_string(events))[0][0]
                         .as<int>() == 2;
        },
        60);
  };
  // pc1 before and after the recalculation's start, pc2 before only, pc3 after only; some late.
  Post("pc1", 0, "anna", "a.exe", at("08:10:00"), 1.25f);
  Post("pc1", 0, "bert", "a.exe", at("11:15:00"), 2.5f);
  Post("pc2", 2, "anna", "b.exe", at("08:20:00"), 3);
  ASSERT_TRUE(summarised(3)) << Log("LmrDBService");
  Post("pc3", -5, "carl", "c.exe", at("12:00:00"), 5);
  Post("pc1", 0, "anna", "a.exe", at("07:00:00"), 6);
  Post("pc2", 2, "bert", "b.exe", at("07:30:00"), 1.5f);
  ASSERT_TRUE(summarised(6)) << Log("LmrDBService");

  SetServer("DBServiceRecalcRollingSummariesStartDate", "2025-06-01 10:20:00");
  SetServer("DBServiceRecalcRollingSummaries", "True");
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Cfg("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = "
                   "'DBServiceRecalcRollingSummaries'")[0][0]
                   .as<std::string>() == "False";
      },
      60))
      << Log("LmrDBService");
  const std::string rows =
      "SELECT string_agg((to_jsonb(m) - 'sument_id')::text, E'\\n' ORDER BY sument_bucket_name) FROM "
      "summary_dex_metrics m WHERE sument_summary_type = 'Rolling'";
  const std::string recalculated = LogValue(rows);
  ASSERT_EQ(std::count(recalculated.begin(), recalculated.end(), '\n'), 5) << recalculated;  // 3 computers, 3 users

  // A fresh build of the same events: no rows, no marks, every event taken on the first pass.
  ASSERT_EQ(Stop(db), 0);
  LogSql("DELETE FROM summary_dex_metrics");
  LogSql("DELETE FROM log_dex_summary_marks");
  Cfg("UPDATE config_dex_summary_definitions SET confsum_summary_last_summary_time = '2024-01-01'");
  Start("LmrDBService");
  ASSERT_TRUE(summarised(6)) << Log("LmrDBService");
  ASSERT_TRUE(WaitUntil([&] { return LogValue(rows) == recalculated; }, 30)) << LogValue(rows) << "\n" << recalculated;
}

}  // namespace
