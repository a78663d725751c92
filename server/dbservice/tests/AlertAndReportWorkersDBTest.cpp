#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include <chrono>
#include <thread>

#include "AlertAndReportWorkers.h"
#include "FakeSecretProtector.h"
#include "LmrReaderRole.h"
#include "LmrServerJSONConfig.h"
#include "WorkerDBTest.h"

using namespace lmr;
using namespace lmr::testdb;

namespace {

class AlertWorkerThreadTest : public TWorkerDBTest {
protected:
  // The bootstrap settings the service's threads open their own connections from. The checks' SQL
  // runs as the reader role, which LmrDBService sets up when it opens the databases.
  void SetUpBootstrap() {
    FSettings.FConfigDBName = FCfgName;
    FSettings.FLogDBName = FName;
    FSettings.FDBUString = EnvText("PGUSER");
    FSettings.FDBPString = EnvText("PGPASSWORD");
    pqxx::connection conn("dbname=" + FName);
    std::string error;
    ASSERT_TRUE(EnsureLogReaderRole(FSettings, conn, error)) << error;
    FContext.Settings = &FSettings;
    FContext.Clock = &FClock;
  }

  platform::testing::TFakeSecretProtector FProtector;
  TLmrServerJSONConfig FSettings{FProtector};
  TWorkerContext FContext;
};

// The alert-check thread opens its own connections from the bootstrap settings and runs a cycle
// as soon as it starts.
TEST_F(AlertWorkerThreadTest, ThreadRunsACycleOnItsOwnConnectionsAndStops) {
  InsertEvent({{"lfue_event_time", "2024-02-15 10:30:00"},
               {"lfue_local_event_time", "2024-02-15 10:30:00"},
               {"lfue_logon_id", "ann"},
               {"lfue_exe_name", "slow.exe"}});
  CfgSql("INSERT INTO config_dex_alert_check_definitions (confacheck_alert_name, confacheck_description, "
         "confacheck_check_frequency, confacheck_check_frequency_unit, confacheck_last_check_time, "
         "confacheck_check_sql_or_function, confacheck_alert_event_count_threshold) VALUES ('Slow', 'slow', 1, "
         "'hour', '2024-02-15 10:00:00', 'SELECT lfue_logon_id, lfue_exe_name, lfue_url_root FROM log_dex_events', "
         "'1')");
  SetNow(2024, 2, 15, 11, 30);
  ASSERT_NO_FATAL_FAILURE(SetUpBootstrap());
  auto worker = CreateLmrAlertCheckThread(FContext);
  worker->Resume();
  // Wait (bounded) for the thread's first cycle.
  for (int i = 0; i < 600 && Value("SELECT count(*) FROM log_dex_alerts") == "0"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  worker->SetProcessingComplete();
  worker->WaitFor();
  EXPECT_EQ(Value("SELECT uxalog_alert_name FROM log_dex_alerts"), "Slow");
  EXPECT_TRUE(worker->ThreadFinished());
  EXPECT_EQ(worker->ClassName(), "TLmrAlertCheckThread");
}

// In the service's thread: a check that waits on a locked table goes on in the second lane while the
// other check's alert is stored; a stop cancels its wait at once (it would otherwise end only with
// its full time-out).
TEST_F(AlertWorkerThreadTest, SlowCheckWaitsAloneAndAStopCancelsIt) {
  InsertEvent({{"lfue_event_time", "2024-02-15 10:30:00"},
               {"lfue_local_event_time", "2024-02-15 10:30:00"},
               {"lfue_logon_id", "ann"},
               {"lfue_exe_name", "slow.exe"}});
  Sql("CREATE TABLE test_gate (x int); INSERT INTO test_gate VALUES (1)");
  for (const char* check : {"('Gated', 'gated', 'SELECT lfue_logon_id, lfue_exe_name, lfue_url_root FROM "
                            "log_dex_events WHERE EXISTS (SELECT 1 FROM test_gate)')",
                            "('Plain', 'plain', 'SELECT lfue_logon_id, lfue_exe_name, lfue_url_root FROM "
                            "log_dex_events')"})
    CfgSql(std::string("INSERT INTO config_dex_alert_check_definitions (confacheck_alert_name, "
                       "confacheck_description, confacheck_check_sql_or_function, confacheck_check_frequency, "
                       "confacheck_check_frequency_unit, confacheck_last_check_time, "
                       "confacheck_alert_event_count_threshold) SELECT a, d, q, 1, 'hour', '2024-02-15 10:00:00', "
                       "'1' FROM (VALUES ") +
           check + ") v(a, d, q)");
  SetNow(2024, 2, 15, 11, 30);
  ASSERT_NO_FATAL_FAILURE(SetUpBootstrap());
  pqxx::connection gate("dbname=" + FName);
  pqxx::work hold(gate);
  hold.exec("LOCK TABLE test_gate IN ACCESS EXCLUSIVE MODE");
  const std::string waiting =
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock' AND "
      "query LIKE '%test_gate)%'";

  auto worker = CreateLmrAlertCheckThread(FContext, 300);
  worker->Resume();
  // Wait (bounded) for the plain check's alert and the gated check waiting in the second lane.
  for (int i = 0; i < 1500; ++i) {
    if (Value("SELECT count(*) FROM log_dex_alerts") == "1" && Logged(etWarning, "it goes on apart") == 1 &&
        Value(waiting) == "1")
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Value("SELECT uxalog_alert_name FROM log_dex_alerts"), "Plain");
  ASSERT_EQ(Value(waiting), "1");
  worker->SetProcessingComplete();
  worker->WaitFor();
  EXPECT_EQ(Value(waiting), "0");
  EXPECT_EQ(Logged(etError, "canceling statement due to user request"), 1);
  EXPECT_EQ(Logged(etError, "canceling statement due to statement timeout"), 0);
  EXPECT_EQ(CfgValue("SELECT confacheck_last_check_time FROM config_dex_alert_check_definitions WHERE "
                     "confacheck_alert_name = 'Gated'"),
            "2024-02-15 10:00:00");
  hold.abort();
}

}  // namespace
