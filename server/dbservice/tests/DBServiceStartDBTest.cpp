#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pqxx/pqxx>
#include <thread>
#include <vector>

#include "DBServiceWorkers.h"
#include "Debug.h"
#include "FakeClock.h"
#include "FakeProcessTable.h"
#include "FakeSecretProtector.h"
#include "FakeSystemInfo.h"
#include "FakeVersionInfo.h"
#include "LmrDBServiceSvc.h"
#include "MemorySinks.h"
#include "ServerDBTest.h"

using namespace lmr;
namespace fs = std::filesystem;

namespace {

class DBServiceStartTest : public testdb::TDBTest {
protected:
  void SetUp() override {
    TDBTest::SetUp();
    if (IsSkipped()) return;
    FDBs.Name("lmrcfg_svc_", "lmrlog_svc_");
    FRoot = fs::temp_directory_path() / ("lmr_dbsvc_" + FDBs.Tag);
    FProgram = FRoot / "bin";
    fs::create_directories(FProgram);
    for (const auto& entry : fs::directory_iterator(LMR_SQL_DIR))
      if (entry.path().extension() == ".sql") fs::copy_file(entry.path(), FProgram / entry.path().filename());
    std::ofstream(FProgram / "ServerConfig.json") << FDBs.ServerConfig();
    FAppData.emplace("LMR_COMMON_APPDATA", (FRoot / "appdata").string());
  }
  void TearDown() override {
    if (FDBs.Config.empty()) return;
    FService.reset();
    FAppData.reset();
    FDBs.Drop();
    std::error_code ec;
    fs::remove_all(FRoot, ec);
    TDBTest::TearDown();
  }

  bool StartService() {
    platform::TPlatform p;
    p.Clock = &FClock;
    p.Protector = &FProt;
    p.SystemInfo = &FSystemInfo;
    p.Versions = &FVersions;
    p.Processes = &FProcesses;
    FService = std::make_unique<TLmrDBServiceSvc>(p, FProgram.string());
    FService->Loop().SetWorkerFactory(TDBServiceTask::CheckLmrEventsFolder,
                                      DBServiceWorkerFactory(TDBServiceTask::CheckLmrEventsFolder));
    bool started = false;
    FService->Start(started);
    return started && FService->tmrStartUpTimer() && FService->StartUpDone();
  }
  static void Sql(const std::string& db, const std::string& sql) { testdb::ExecIn(db, sql); }
  bool DatabaseExists(const std::string& name) {
    pqxx::connection c("dbname=postgres");
    pqxx::nontransaction tx(c);
    return !tx.exec_params("SELECT 1 FROM pg_database WHERE datname = $1", name).empty();
  }

  testdb::TServerDatabases FDBs;
  std::optional<testdb::TScopedEnv> FAppData;
  fs::path FRoot, FProgram;
  platform::testing::TFakeClock FClock;
  platform::testing::TFakeSecretProtector FProt;
  platform::testing::TFakeSystemInfo FSystemInfo;
  platform::testing::TFakeVersionInfo FVersions;
  platform::testing::TFakeProcessTable FProcesses;
  std::unique_ptr<TLmrDBServiceSvc> FService;
};

TEST_F(DBServiceStartTest, MissingDatabasesAreCreatedAndStartUpGoesOn) {
  ASSERT_FALSE(DatabaseExists(FDBs.Config));
  ASSERT_TRUE(StartService());
  EXPECT_TRUE(DatabaseExists(FDBs.Config));
  EXPECT_TRUE(DatabaseExists(FDBs.Log));
  EXPECT_TRUE(FDebug.Contains("TLmrDBServiceSvc.OpenAndCreateLmrDatabases Error: Unable to open database Lmr databases. "
                              "| Trying to create them.|"));
  EXPECT_EQ(FService->StagingFolder(), (FRoot / "appdata/Lumarel/LmrData").string());
  EXPECT_EQ(FService->EventRetentionDays(), 90);
  EXPECT_EQ(FService->SummaryRetentionDays(), 365);
  // A second start finds them.
  FService->ServiceStop();
  FDebug.Clear();
  ASSERT_TRUE(StartService());
  EXPECT_FALSE(FDebug.Contains("Trying to create them."));
}

TEST_F(DBServiceStartTest, RetentionPeriodsHaveTheirMinimumsAndStagingFolderIsCreated) {
  ASSERT_TRUE(StartService());
  FService->ServiceStop();
  struct TCase {
    int Events, Summaries, WantEvents, WantSummaries;
    std::vector<int> KeptAges;  // days, of events 89, 91, 399 and 401 days old
  };
  const std::string staging = (FRoot / "staging" / "in").string();
  Sql(FDBs.Config, "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '" + staging +
                       "' WHERE configsvr_prop_name = 'WebServiceStagingFileFolder'");
  for (const TCase& c : {TCase{30, 100, 90, 365, {89}}, TCase{400, 800, 400, 800, {89, 91, 399}}}) {
    Sql(FDBs.Config, "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '" +
                         std::to_string(c.Events) + "' WHERE configsvr_prop_name = 'DBServiceDEXEventLogRetentionPeriod'");
    Sql(FDBs.Config, "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '" +
                         std::to_string(c.Summaries) +
                         "' WHERE configsvr_prop_name = 'DBServiceDEXSummariesRetentionPeriod'");
    ASSERT_TRUE(StartService());
    EXPECT_EQ(FService->EventRetentionDays(), c.WantEvents);
    EXPECT_EQ(FService->SummaryRetentionDays(), c.WantSummaries);
    EXPECT_EQ(FService->StagingFolder(), staging);
    EXPECT_TRUE(fs::is_directory(staging));

    Sql(FDBs.Log, "DELETE FROM log_dex_events");
    for (int age : {89, 91, 399, 401})
      Sql(FDBs.Log, "INSERT INTO log_dex_events (lfue_epoch_timestamp, lfue_event_time) VALUES (" + std::to_string(age) +
                        ", localtimestamp - interval '" + std::to_string(age) + " days')");
    FService->CheckDataRetentionPeriods();
    pqxx::connection conn("dbname=" + FDBs.Log);
    std::vector<int> kept;
    for (const auto& row : pqxx::nontransaction(conn).exec(
             "SELECT lfue_epoch_timestamp FROM log_dex_events ORDER BY lfue_epoch_timestamp"))
      kept.push_back(row[0].as<int>());
    EXPECT_EQ(kept, c.KeptAges) << c.Events;
    FService->ServiceStop();
  }
}

TEST_F(DBServiceStartTest, StopCancelsARunningPurgeWhichRollsBackWhole) {
  ASSERT_TRUE(StartService());
  // Three old events and an old loaded-file record; deleting the second event waits on a lock the
  // test holds, after the record and the first event were deleted in the purge's transaction.
  Sql(FDBs.Log, "DELETE FROM log_dex_events");
  for (int i : {1, 2, 3})
    Sql(FDBs.Log, "INSERT INTO log_dex_events (lfue_epoch_timestamp, lfue_event_time) VALUES (" + std::to_string(i) +
                      ", localtimestamp - interval '400 days')");
  Sql(FDBs.Log, "INSERT INTO log_dex_loaded_files (lfile_name, lfile_sha256, lfile_loaded_time) "
                "VALUES ('old.txt', 'aa', localtimestamp - interval '400 days')");
  Sql(FDBs.Log, "CREATE FUNCTION test_hold_purge() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "IF OLD.lfue_epoch_timestamp = 2 THEN PERFORM pg_advisory_lock(7337); END IF; RETURN OLD; END $$; "
                "CREATE TRIGGER test_hold_purge BEFORE DELETE ON log_dex_events FOR EACH ROW "
                "EXECUTE FUNCTION test_hold_purge()");
  pqxx::connection holder("dbname=" + FDBs.Log);
  pqxx::nontransaction(holder).exec("SELECT pg_advisory_lock(7337)");

  std::thread purge([&] { FService->CheckDataRetentionPeriods(); });
  pqxx::connection watch("dbname=" + FDBs.Log);
  for (;;) {
    pqxx::nontransaction q(watch);
    if (!q.exec("SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock' "
                "AND wait_event = 'advisory' AND query LIKE 'DELETE FROM log_dex_events%'")
             .empty())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FService->StopRequested();  // what the stopping thread calls
  purge.join();
  pqxx::nontransaction(holder).exec("SELECT pg_advisory_unlock_all()");

  pqxx::nontransaction q(watch);
  EXPECT_EQ(q.exec("SELECT count(*) FROM log_dex_events")[0][0].as<int>(), 3);
  EXPECT_EQ(q.exec("SELECT count(*) FROM log_dex_loaded_files")[0][0].as<int>(), 1);
  EXPECT_TRUE(q.exec("SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND query LIKE "
                     "'DELETE FROM log_%' AND state = 'active'")
                  .empty());
  auto logged = [this](const std::string& text) {
    for (const auto& e : FLog.Entries())
      if (e.Message.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("PurgeOldUXEventsLogTables.log_dex_events Error: "));
  EXPECT_TRUE(logged("canceling statement due to user request"));
  // No purge starts after the stop (it would only log that its connection is closing).
  EXPECT_FALSE(logged("PurgeOldComputerConfigLogTables"));
  EXPECT_FALSE(logged("PurgeOldUXSummaries"));
  FService->ServiceStop();
  // The next start purges as before.
  Sql(FDBs.Log, "DROP TRIGGER test_hold_purge ON log_dex_events");
  ASSERT_TRUE(StartService());
  FService->CheckDataRetentionPeriods();
  EXPECT_EQ(q.exec("SELECT count(*) FROM log_dex_events")[0][0].as<int>(), 0);
  EXPECT_EQ(q.exec("SELECT count(*) FROM log_dex_loaded_files")[0][0].as<int>(), 0);
}

// A log database made by an older version: its endpoint text columns have their old widths, and
// the views over the events depend on them.
TEST_F(DBServiceStartTest, OpeningAnOlderLogDatabaseWidensItsEndpointTextColumns) {
  ASSERT_TRUE(StartService());
  FService->ServiceStop();
  const std::vector<std::string> eventColumns = {
      "lfue_event_type", "lfue_computer_domain_name", "lfue_computer_name", "lfue_ip_address", "lfue_manufacturer",
      "lfue_win_version", "lfue_lmrhub_ver_no", "lfue_user_domain_name", "lfue_username", "lfue_logon_id",
      "lfue_dca_name", "lfue_user_groups", "lfue_language_code", "lfue_country_code", "lfue_win_session_name",
      "lfue_win_station_name", "lfue_lmr_user_session_id", "lfue_exe_name", "lfue_exe_path", "lfue_exe_version",
      "lfue_url_root", "lfue_window_class", "lfue_window_rect", "lfue_ru_longest_disk_queue_name",
      "lfue_ru_largest_net_input_util_name", "lfue_ru_longest_net_output_queue_name"};
  std::string downgrade = "DROP VIEW view_filtered_dex_events; DROP VIEW view_dex_events; ";
  for (const auto& c : eventColumns)
    downgrade += "ALTER TABLE log_dex_events ALTER COLUMN " + c + " TYPE varchar(" +
                 (c == "lfue_url_root" ? "512" : "255") + "); ";
  for (const char* c : {"conflog_computer_domain_name", "conflog_computer_name"})
    downgrade += std::string("ALTER TABLE log_computer_config_changes ALTER COLUMN ") + c + " TYPE varchar(255); ";
  downgrade += "CREATE VIEW view_dex_events AS SELECT * FROM log_dex_events; "
               "CREATE VIEW view_filtered_dex_events AS SELECT * FROM view_dex_events WHERE lfue_active_time > 0; "
               "INSERT INTO log_dex_events (lfue_computer_name, lfue_active_time) VALUES ('old', 1)";
  Sql(FDBs.Log, downgrade);

  pqxx::connection conn("dbname=" + FDBs.Log);
  auto varcharColumns = [&conn] {
    return pqxx::nontransaction(conn)
        .exec("SELECT count(*) FROM information_schema.columns WHERE table_name IN ('log_dex_events', "
              "'log_computer_config_changes', 'view_dex_events', 'view_filtered_dex_events') "
              "AND data_type = 'character varying'")[0][0]
        .as<int>();
  };
  // Two hash columns of the events and two of the changes were never endpoint texts.
  const int keptVarchar = 2 * 3 + 2;
  ASSERT_EQ(varcharColumns(), keptVarchar + 3 * 26 + 2);

  // Another object that depends on a column stops the change: nothing of it is kept, the service
  // still starts, and the next start after the object is gone widens them.
  Sql(FDBs.Log, "CREATE VIEW someone_elses AS SELECT lfue_exe_name FROM log_dex_events");
  ASSERT_TRUE(StartService());
  FService->ServiceStop();
  EXPECT_EQ(varcharColumns(), keptVarchar + 3 * 26 + 2);
  bool logged = false;
  for (const auto& e : FLog.Entries())
    logged |= e.Message.find("UpgradeLmrLogDatabase: endpoint text columns Error: ") != std::string::npos;
  EXPECT_TRUE(logged);
  Sql(FDBs.Log, "DROP VIEW someone_elses");

  ASSERT_TRUE(StartService());
  EXPECT_EQ(varcharColumns(), keptVarchar);
  const std::string longText(300, 'x');
  std::string insert = "INSERT INTO log_dex_events (lfue_active_time";
  std::string values = "VALUES (2";
  for (const auto& c : eventColumns) {
    insert += ", " + c;
    values += ", '" + longText + "'";
  }
  Sql(FDBs.Log, insert + ") " + values + ")");
  Sql(FDBs.Log, "INSERT INTO log_computer_config_changes (conflog_computer_domain_name, conflog_computer_name) VALUES ('" +
                    longText + "', '" + longText + "')");
  pqxx::nontransaction q(conn);
  for (const auto& c : eventColumns) {
    EXPECT_EQ(q.exec("SELECT length(" + c + ") FROM view_filtered_dex_events WHERE lfue_active_time = 2")[0][0].as<int>(),
              300)
        << c;
  }
  EXPECT_EQ(q.exec("SELECT count(*) FROM view_dex_events")[0][0].as<int>(), 2);
  EXPECT_EQ(q.exec("SELECT lfue_computer_name FROM view_filtered_dex_events WHERE lfue_active_time = 1")[0][0]
                .as<std::string>(),
            "old");
  EXPECT_EQ(q.exec("SELECT length(conflog_computer_domain_name) + length(conflog_computer_name) "
                   "FROM log_computer_config_changes")[0][0]
                .as<int>(),
            600);
  // User SQL reads the views made again.
  EXPECT_TRUE(q.exec("SELECT bool_and(has_table_privilege('lmr_reader', v, 'SELECT')) "
                     "FROM unnest(ARRAY['view_dex_events', 'view_filtered_dex_events']) v")[0][0]
                  .as<bool>());
}

TEST_F(DBServiceStartTest, CrashReportIsLoggedAndDeletedAtPassSix) {
  ASSERT_TRUE(StartService());
  const fs::path report = FProgram / "Lmrdbservicebugreport.txt";
  std::ofstream(report) << "Signal 11\r\nframe 1";
  for (int pass = 1; pass <= 5; ++pass) FService->Loop().MaintenanceRoutines();
  EXPECT_TRUE(fs::exists(report));
  FService->Loop().MaintenanceRoutines();
  EXPECT_FALSE(fs::exists(report));
  bool logged = false;
  for (const auto& e : FLog.Entries())
    logged |= e.EventType == etError && e.Message.find("madExcept caught Error: |Signal 11|frame 1") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_NE(FService->Loop().Worker(TDBServiceTask::CheckLmrEventsFolder), nullptr);
}

}  // namespace
