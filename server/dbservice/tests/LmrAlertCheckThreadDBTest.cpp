#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LmrAlertCheckThread.h"
#include "LmrLogDatabaseHandler.h"
#include "WorkerDBTest.h"

using namespace lmr;
using namespace lmr::testdb;

namespace {

const char* kSlowSql =
    "SELECT lfue_logon_id, lfue_exe_name, lfue_url_root FROM log_dex_events WHERE lfue_exe_name = 'slow.exe' "
    "AND lfue_local_event_time > $PeriodStart$ AND lfue_local_event_time <= $PeriodEnd$";

class AlertCheckTest : public TWorkerDBTest {
protected:
  int64_t AddCheck(const std::string& name, const std::string& unit, int freq, const std::string& lastCheck,
                   const std::string& threshold, const std::string& sql = kSlowSql, bool fireOnce = false,
                   int severity = 3) {
    pqxx::work tx(*FConfigCheck);
    pqxx::result r = tx.exec_params(
        "INSERT INTO config_dex_alert_check_definitions (confacheck_alert_name, confacheck_description, "
        "confacheck_check_frequency, confacheck_check_frequency_unit, confacheck_last_check_time, "
        "confacheck_check_sql_or_function, confacheck_alert_event_count_threshold, confacheck_only_fire_once, "
        "confacheck_alert_base_severity_level) VALUES ($1, $2, $3, $4, $5::timestamp, $6, $7, $8, $9) "
        "RETURNING confacheck_id",
        name, name + " $AlertActualValue$ at $PeriodStart$", freq, unit,
        lastCheck, sql, threshold,
        fireOnce, severity);
    tx.commit();
    return r[0][0].as<int64_t>();
  }
  // count events in [from, from + n minutes) with the given exe, users cycling through `users`.
  void AddEvents(const std::string& from, int n, const std::string& exe, int users, const std::string& url = "") {
    Sql("INSERT INTO log_dex_events (lfue_event_time, lfue_local_event_time, lfue_logon_id, lfue_exe_name, "
        "lfue_url_root) SELECT t, t, 'User' || (g % " + std::to_string(users) + "), " + FCheck->quote(exe) + ", " +
        FCheck->quote(url) + " FROM generate_series(1, " + std::to_string(n) + ") g, LATERAL (SELECT " +
        FCheck->quote(from) + "::timestamp + (g * interval '1 second') AS t) x");
  }
  std::string LastCheck(int64_t id) {
    return CfgValue("SELECT confacheck_last_check_time FROM config_dex_alert_check_definitions WHERE confacheck_id = " +
                    std::to_string(id));
  }
  std::unique_ptr<TLmrAlertCheckThread> Worker() {
    return std::make_unique<TLmrAlertCheckThread>(*FConfig, *FHandler, *FProps, FClock);
  }
};

TEST_F(AlertCheckTest, PercentThresholdStoresAlertWithStatisticsAndTriage) {
  AddEvents("2024-02-15 10:00:00", 100, "SLOW.exe", 3);  // exe name differs in case only: not matched
  AddEvents("2024-02-15 10:10:00", 100, "slow.exe", 3, "https://crm.example");
  AddEvents("2024-02-15 10:20:00", 800, "fast.exe", 7);
  AddEvents("2024-02-15 11:00:01", 50, "slow.exe", 2);  // next period
  int64_t fired = AddCheck("Slow app", "hour", 1, "2024-02-15 10:00:00", "10%");
  int64_t quiet = AddCheck("Slow app strict", "hour", 1, "2024-02-15 10:00:00", "11%");
  SetNow(2024, 2, 15, 11, 30);
  Worker()->RunOneCycle();

  pqxx::result r = Sql(
      "SELECT uxalog_alert_name, uxalog_alert_text, uxalog_severity_level, uxalog_severity_level_text, "
      "uxalog_no_of_users_affected, uxalog_no_of_desktop_apps_affected, uxalog_no_of_web_apps_affected, "
      "uxalog_total_no_of_events, uxalog_total_no_of_users, uxalog_total_no_of_desktop_apps, "
      "uxalog_alert_event_count, uxalog_alert_event_count_threshold, uxalog_triage_score, "
      "uxalog_alert_check_period_start, uxalog_alert_check_period_end, uxalog_alert_timestamp FROM log_dex_alerts");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][0].as<std::string>(), "Slow app");
  EXPECT_EQ(r[0][1].as<std::string>(), "Slow app 100 at '2024-02-15 10:00:00'");
  EXPECT_EQ(r[0][2].as<int>(), 3);
  EXPECT_EQ(r[0][3].as<std::string>(), "Warning");
  EXPECT_EQ(r[0][4].as<int>(), 3);
  EXPECT_EQ(r[0][5].as<int>(), 1);
  EXPECT_EQ(r[0][6].as<int>(), 1);
  EXPECT_EQ(r[0][7].as<int>(), 1000);
  EXPECT_EQ(r[0][8].as<int>(), 7);
  EXPECT_EQ(r[0][9].as<int>(), 3);
  EXPECT_EQ(r[0][10].as<double>(), 100);
  EXPECT_EQ(r[0][11].as<double>(), 100);
  EXPECT_EQ(r[0][12].as<int>(), 5);  // severity 3 + matched > 1 + users > 1
  EXPECT_EQ(r[0][13].as<std::string>(), "2024-02-15 10:00:00");
  EXPECT_EQ(r[0][14].as<std::string>(), "2024-02-15 11:00:00");
  EXPECT_EQ(r[0][15].as<std::string>(), "2024-02-15 11:00:00");
  // Both periods are done, fired or not; the running hour is not.
  EXPECT_EQ(LastCheck(fired), "2024-02-15 11:00:00");
  EXPECT_EQ(LastCheck(quiet), "2024-02-15 11:00:00");
}

TEST_F(AlertCheckTest, CatchesUpAfterDowntimeAndFiresOnceOnly) {
  for (const char* day : {"2024-02-12 08:00:00", "2024-02-13 08:00:00", "2024-02-14 08:00:00"})
    AddEvents(day, 5, "slow.exe", 2);
  int64_t daily = AddCheck("Daily", "DAY", 1, "2024-02-12 00:00:00", "abc");
  int64_t once = AddCheck("Once", "day", 1, "2024-02-12 00:00:00", "3", kSlowSql, true);
  SetNow(2024, 2, 15, 9);
  Worker()->RunOneCycle();
  EXPECT_EQ(Value("SELECT count(*) FROM log_dex_alerts WHERE uxalog_alert_name = 'Daily'"), "3");
  EXPECT_EQ(Value("SELECT count(*) FROM log_dex_alerts WHERE uxalog_alert_name = 'Once'"), "1");
  EXPECT_EQ(LastCheck(daily), "2024-02-15 00:00:00");
  EXPECT_EQ(CfgValue("SELECT confacheck_enabled FROM config_dex_alert_check_definitions WHERE confacheck_id = " +
                     std::to_string(once)),
            "f");
}

TEST_F(AlertCheckTest, FaultyChecksAreLoggedAndSkippedWithoutBlockingOthers) {
  AddEvents("2024-02-15 10:10:00", 5, "slow.exe", 2);
  int64_t badUnit = AddCheck("Bad unit", "fortnight", 1, "2024-02-15 10:00:00", "1");
  int64_t zero = AddCheck("Zero", "hour", 0, "2024-02-15 10:00:00", "1");
  int64_t badSql = AddCheck("Bad SQL", "hour", 1, "2024-02-15 10:00:00", "1", "SELECT nonsense FROM nowhere");
  // A second statement and a write are refused: the events stay.
  int64_t twoStatements = AddCheck("Two", "hour", 1, "2024-02-15 10:00:00", "1",
                                   std::string(kSlowSql) + "; DELETE FROM log_dex_events");
  int64_t writes = AddCheck("Write", "hour", 1, "2024-02-15 10:00:00", "1",
                            "WITH d AS (DELETE FROM log_dex_events RETURNING *) SELECT lfue_logon_id, "
                            "lfue_exe_name, lfue_url_root FROM d");
  int64_t good = AddCheck("Good", "hour", 1, "2024-02-15 10:00:00", "1");
  SetNow(2024, 2, 15, 11, 30);
  Worker()->RunOneCycle();

  EXPECT_EQ(Logged(etError, "ExecuteUXAlertChecks Error: Unrecognised time frequency unit: fortnight"), 1);
  EXPECT_EQ(Logged(etWarning, "ConfigLmrAlertCheckDefinitions Config Error: Zero Frequency Entry Name: Zero "
                              "$AlertActualValue$ at $PeriodStart$ Entry No: " + std::to_string(zero)),
            1);
  EXPECT_EQ(Logged(etError, "PopulateDatasetStats Error: "), 3);
  EXPECT_EQ(Count("log_dex_events"), 5);
  // Failed periods stay open for the next cycle; the good check after them ran.
  for (int64_t id : {badUnit, zero, badSql, twoStatements, writes}) EXPECT_EQ(LastCheck(id), "2024-02-15 10:00:00");
  EXPECT_EQ(LastCheck(good), "2024-02-15 11:00:00");
  EXPECT_EQ(Value("SELECT uxalog_alert_name FROM log_dex_alerts"), "Good");
}

TEST_F(AlertCheckTest, RecalculationRequestIsReadFreshAndReplacesAlerts) {
  AddEvents("2024-02-15 10:10:00", 5, "slow.exe", 2);
  AddCheck("Slow", "hour", 1, "2024-02-15 12:00:00", "1");
  Sql("INSERT INTO log_dex_alerts (uxalog_alert_name, uxalog_alert_timestamp) VALUES "
      "('old', '2024-02-15 11:00:00'), ('kept', '2024-02-15 09:00:00')");
  SetNow(2024, 2, 15, 12, 30);
  auto worker = Worker();
  worker->RunOneCycle();
  EXPECT_EQ(Count("log_dex_alerts"), 2);
  // Requested after the thread started.
  CfgSql("UPDATE config_server SET configsvr_prop_value = 'True' WHERE configsvr_prop_name = 'DBServiceRecalcAlerts'");
  CfgSql("UPDATE config_server SET configsvr_prop_value = '2024-02-15 10:25:00' WHERE configsvr_prop_name = "
         "'DBServiceRecalcAlertsStartDate'");
  worker->RunOneCycle();
  EXPECT_EQ(CfgValue("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = "
                     "'DBServiceRecalcAlerts'"),
            "False");
  EXPECT_EQ(Value("SELECT string_agg(uxalog_alert_name || ' ' || uxalog_alert_timestamp, ', ' ORDER BY "
                  "uxalog_alert_timestamp) FROM log_dex_alerts"),
            "kept 2024-02-15 09:00:00, Slow 2024-02-15 11:00:00");
  EXPECT_EQ(Traced("Completed recalculating and replacing UX Alerts"), 1);
}

TEST_F(AlertCheckTest, SettleTimeIsTheSettingOrCoversTheIntervalsOfTheRoad) {
  EXPECT_EQ(Worker()->SettleSeconds(), 5 + 15 + 10);  // staging interval + upload interval + margin
  CfgSql("UPDATE config_endpoint SET configep_prop_value = '60' WHERE configep_prop_name = 'LmrHubUploadInterval'");
  CfgSql("UPDATE config_server SET configsvr_prop_value = '20' WHERE configsvr_prop_name = "
         "'WebServiceStagingFileInterval'");
  FProps->Refresh();
  EXPECT_EQ(Worker()->SettleSeconds(), 20 + 60 + 10);
  CfgSql("UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '3' WHERE configsvr_prop_name = "
         "'DBServicePeriodSettleTime'");
  FProps->Refresh();
  EXPECT_EQ(Worker()->SettleSeconds(), 3);
}

TEST_F(AlertCheckTest, MinuteIsCheckedOnlyOnceItsEventsAreLoaded) {
  SetSettleSeconds(30);
  TStagingFolder staging(FName);
  AddEvents("2024-02-15 10:00:00", 7, "slow.exe", 2);  // 10:00:01 .. 10:00:07
  AddEvents("2024-02-15 10:00:07", 10, "fast.exe", 3);
  // The last two seconds' events are still in the file started at 10:00:57.
  const std::string open = staging.Add("2024-02-15-10-00-57-000");
  staging.Add("2024-02-15-10-01-35-000");  // started after the end plus the settle time: no bearing
  int64_t id = AddCheck("Slow", "minute", 1, "2024-02-15 10:00:00", "1");
  auto worker = std::make_unique<TLmrAlertCheckThread>(*FConfig, *FHandler, *FProps, FClock,
                                                       TStagingWatch{staging.Path(), &FZone});
  SetNow(2024, 2, 15, 10, 1, 29);  // within the settle time
  worker->RunOneCycle();
  EXPECT_EQ(LastCheck(id), "2024-02-15 10:00:00");
  SetNow(2024, 2, 15, 10, 5);  // the file is not loaded yet
  worker->RunOneCycle();
  EXPECT_EQ(LastCheck(id), "2024-02-15 10:00:00");
  EXPECT_EQ(Count("log_dex_alerts"), 0);

  // The loader commits the file's rows, then deletes it.
  AddEvents("2024-02-15 10:00:57", 2, "slow.exe", 2);  // 10:00:58, 10:00:59
  AddEvents("2024-02-15 10:00:57", 1, "fast.exe", 2);
  std::filesystem::remove(open);
  worker->RunOneCycle();
  EXPECT_EQ(Value("SELECT uxalog_alert_event_count || ' of ' || uxalog_total_no_of_events || ', users ' || "
                  "uxalog_total_no_of_users FROM log_dex_alerts"),
            "9 of 20, users 3");
  // The minute now running, and the one whose end plus settle time has not passed, wait.
  EXPECT_EQ(LastCheck(id), "2024-02-15 10:01:00");
}

// A check whose SQL waits on a table the test holds locked runs past the first lane's time-out. It
// is handed to the second lane, where it waits alone: every minute the other check is evaluated
// while it still waits, and once the table is free it catches up, each period once.
TEST_F(AlertCheckTest, ACheckRunningPastTheFirstLaneGoesOnAloneAndHoldsUpNoOther) {
  SetSettleSeconds(5);
  for (int minute = 0; minute < 4; ++minute)
    AddEvents("2024-02-15 10:0" + std::to_string(minute) + ":00", 3, "slow.exe", 2);
  Sql("CREATE TABLE test_gate (x int); INSERT INTO test_gate VALUES (1)");
  const int64_t gated =
      AddCheck("Gated", "minute", 1, "2024-02-15 10:00:00", "1", std::string(kSlowSql) + " AND EXISTS "
                                                                  "(SELECT 1 FROM test_gate)");
  const int64_t plain = AddCheck("Plain", "minute", 1, "2024-02-15 10:00:00", "1");

  auto slow = std::make_shared<TSlowAlertChecks>();
  auto first = Worker();
  first->SetLane(slow, false, 300);
  // The second lane runs on connections of its own, as in the service.
  TLmrDBConnection ro2, rw2;
  for (TLmrDBConnection* c : {&ro2, &rw2}) {
    c->SetParams(TLmrDBConnectionParams{FName, EnvText("PGUSER"), EnvText("PGPASSWORD")});
    c->Connect();
  }
  TLmrLogDatabaseHandler handler2(ro2, rw2);
  pqxx::connection config2("dbname=" + FCfgName);
  TConfigServer props2(config2);
  TLmrAlertCheckThread second(config2, handler2, props2, FClock);
  second.SetLane(slow, true);

  pqxx::connection gate("dbname=" + FName);
  pqxx::work hold(gate);
  hold.exec("LOCK TABLE test_gate IN ACCESS EXCLUSIVE MODE");
  auto waitingOnTheGate = [this] {
    return Value("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = "
                 "'Lock' AND query LIKE '%test_gate)%' AND pid <> pg_backend_pid()") == "1";
  };

  SetNow(2024, 2, 15, 10, 1, 30);
  first->RunOneCycle();
  EXPECT_TRUE(slow->Contains(gated));
  EXPECT_FALSE(slow->Contains(plain));
  EXPECT_EQ(Logged(etWarning, "ExecuteUXAlertChecks Warning: Alert check runs longer than 300 ms, it goes on apart "
                              "from the others: Gated"),
            1);
  EXPECT_EQ(Logged(etError, "PopulateDatasetStats Error: "), 0);

  std::thread lane([&] { second.ExecuteLmrAlertCheckRoutine(); });
  for (int i = 0; i < 1500 && !waitingOnTheGate(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int minute = 2; minute <= 4; ++minute) {
    SetNow(2024, 2, 15, 10, minute, 30);
    first->RunOneCycle();
    EXPECT_EQ(LastCheck(plain), "2024-02-15 10:0" + std::to_string(minute) + ":00");
    EXPECT_EQ(Value("SELECT count(*) FROM log_dex_alerts WHERE uxalog_alert_name = 'Plain'"), std::to_string(minute));
    EXPECT_TRUE(waitingOnTheGate()) << minute;
  }
  EXPECT_EQ(Value("SELECT count(*) FROM log_dex_alerts WHERE uxalog_alert_name = 'Gated'"), "0");
  EXPECT_EQ(LastCheck(gated), "2024-02-15 10:00:00");

  hold.abort();  // the table is free
  lane.join();
  second.ExecuteLmrAlertCheckRoutine();
  EXPECT_EQ(Value("SELECT string_agg(to_char(uxalog_alert_check_period_start, 'HH24:MI'), ' ' ORDER BY "
                  "uxalog_alert_check_period_start) FROM log_dex_alerts WHERE uxalog_alert_name = 'Gated'"),
            "10:00 10:01 10:02 10:03");
  EXPECT_EQ(LastCheck(gated), "2024-02-15 10:04:00");
  EXPECT_EQ(Value("SELECT count(*) FROM log_dex_alerts WHERE uxalog_alert_name = 'Plain'"), "4");
  EXPECT_EQ(Logged(etError, "PopulateDatasetStats Error: "), 0);
}

}  // namespace
