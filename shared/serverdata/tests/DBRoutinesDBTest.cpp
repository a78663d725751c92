#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <pqxx/pqxx>

#include "DBRoutinesLib.h"
#include "Debug.h"
#include "FakeClock.h"
#include "FakeSecretProtector.h"
#include "LmrServerJSONConfig.h"
#include "MemorySinks.h"
#include "ServerDBTest.h"

using namespace lmr;
using lmr::platform::testing::TFakeClock;

namespace {

const char* const kCheck = ". Check that PostgreSQL is installed and with the correct password.";

class DBRoutinesTest : public testdb::TDBTest {
protected:
  void SetUp() override {
    TDBTest::SetUp();
    if (IsSkipped()) return;
    // Mixed case: the names must be created and found exactly as written.
    FDBs.Name("LmrCfg_", "LmrLog_");
    FDBs.Into(FSettings);
  }
  void TearDown() override {
    for (auto* c : {&FRW, &FRO, &FLogRW, &FLogRO}) c->Disconnect();
    FDBs.Drop();
    TDBTest::TearDown();
  }
  static std::string ScriptDir() { return LMR_SQL_DIR; }

  lmr::platform::testing::TFakeSecretProtector FProt;
  TLmrServerJSONConfig FSettings{FProt};
  testdb::TServerDatabases FDBs;
  TFakeClock FClock;
  TLmrDBConnection FRW, FRO, FLogRW, FLogRO;
};

TEST_F(DBRoutinesTest, CreatesBothDatabasesThenOpensThemWithoutCreating) {
  std::string err;
  ASSERT_TRUE(OpenLmrConfigDatabase(FRW, FRO, FSettings, err, true, ScriptDir(), FClock)) << err;
  EXPECT_EQ(err, "");
  ASSERT_TRUE(OpenLmrLogDatabase(FLogRW, FLogRO, FSettings, err, true, ScriptDir(), FClock)) << err;
  EXPECT_TRUE(FRW.Connected() && FRO.Connected() && FLogRW.Connected() && FLogRO.Connected());
  {
    pqxx::nontransaction tx(FRW.Conn());
    EXPECT_EQ(tx.exec1("SELECT current_database()")[0].as<std::string>(), FSettings.FConfigDBName);
  }
  for (auto* c : {&FRW, &FRO, &FLogRW, &FLogRO}) c->Disconnect();

  TLmrDBConnection rw, ro, lrw, lro;
  ASSERT_TRUE(OpenLmrConfigDatabase(rw, ro, FSettings, err, false, "/nonexistent", FClock)) << err;
  ASSERT_TRUE(OpenLmrLogDatabase(lrw, lro, FSettings, err, false, "/nonexistent", FClock)) << err;
  EXPECT_EQ(FClock.NowUtcMs(), 1700000000000LL);  // no waiting

  // A name differing only in letter case is another database.
  TLmrServerJSONConfig other(FProt);
  other.FDBUString = FSettings.FDBUString;
  other.FDBPString = FSettings.FDBPString;
  other.FConfigDBName = "lmrcfg" + FSettings.FConfigDBName.substr(6);
  TLmrDBConnection a, b;
  EXPECT_FALSE(OpenLmrConfigDatabase(a, b, other, err, false, ScriptDir(), FClock));
  EXPECT_EQ(err, std::string("OpenLmrDatabase: Cannot open Lmr Config database") + kCheck);
}

TEST_F(DBRoutinesTest, SchemaHasEveryTableViewAndFirstRows) {
  std::string err;
  ASSERT_TRUE(OpenLmrConfigDatabase(FRW, FRO, FSettings, err, true, ScriptDir(), FClock)) << err;
  ASSERT_TRUE(OpenLmrLogDatabase(FLogRW, FLogRO, FSettings, err, true, ScriptDir(), FClock)) << err;

  auto columns = [](TLmrDBConnection& c) {
    std::map<std::string, int> counts;
    pqxx::nontransaction tx(c.Conn());
    for (const auto& row :
         tx.exec("SELECT table_name, count(*) FROM information_schema.columns WHERE table_schema = 'public' "
                 "GROUP BY table_name"))
      counts[row[0].as<std::string>()] = row[1].as<int>();
    return counts;
  };
  std::map<std::string, int> expectedConfig{
      {"config_server", 7},        {"config_endpoint", 7},
      {"config_authentication", 14}, {"config_dex_summary_definitions", 13},
      {"config_dex_alert_check_definitions", 12}, {"config_dex_report_writer_definitions", 11},
      {"config_recipient_check_definitions", 11}, {"config_recipient_report_marks", 3},
      {"config_bulk_export_props", 9}};
  EXPECT_EQ(columns(FRW), expectedConfig);
  std::map<std::string, int> expectedLog{
      {"log_dex_events", 68},       {"view_dex_events", 68},           {"view_filtered_dex_events", 68},
      {"log_dex_alerts", 21},       {"log_dex_reports", 7},            {"log_computer_config_changes", 10},
      {"log_computer_config_index", 8}, {"summary_dex_metrics", 29},   {"view_summary_dex_metrics", 32},
      {"log_dex_event_day_keys", 16},   {"log_computer_config_counts", 3},
      {"log_dex_loaded_files", 4},  {"log_dex_summary_marks", 4}};
  EXPECT_EQ(columns(FLogRW), expectedLog);

  pqxx::nontransaction cfg(FRW.Conn());
  auto auth = cfg.exec(
      "SELECT configauth_username, configauth_entry_id, configauth_failed_logon_count, "
      "configauth_max_failed_logon_limit FROM config_authentication ORDER BY configauth_username");
  ASSERT_EQ(auth.size(), 2u);
  EXPECT_EQ(auth[0][0].as<std::string>(), "admin");
  EXPECT_EQ(auth[1][0].as<std::string>(), "super");
  for (const auto& r : auth) {
    EXPECT_EQ(r[1].as<std::string>(), "");
    EXPECT_EQ(r[2].as<int>(), 0);
    EXPECT_GT(r[3].as<int>(), 0);
  }
  EXPECT_EQ(cfg.exec1("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = "
                      "'WebServiceStagingFileFolderMaxFiles'")[0]
                .as<std::string>(),
            "1000");
  EXPECT_EQ(cfg.exec1("SELECT configep_prop_value FROM config_endpoint WHERE configep_prop_name = 'LmrHubDataPort'")[0]
                .as<std::string>(),
            "61086");

  pqxx::nontransaction log(FLogRW.Conn());
  // Mixed-case spelling finds the column; the key is assigned by the database as a bigint.
  log.exec("INSERT INTO log_dex_events (lfue_event_type, lfue_RU_CPU_Util, lfue_Lmr_user_session_id, "
           "lfue_epoch_timestamp, lfue_active_time) VALUES ('ActiveTime', 81.5, 's1', 1700000000123, 0.25)");
  log.exec("INSERT INTO log_dex_events (lfue_event_type, lfue_active_time) VALUES ('SessionStart', 0)");
  auto ev = log.exec("SELECT lfue_id, lfue_ru_cpu_util, lfue_epoch_timestamp FROM view_dex_events ORDER BY lfue_id");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1][0].as<int64_t>(), ev[0][0].as<int64_t>() + 1);
  EXPECT_FLOAT_EQ(ev[0][1].as<float>(), 81.5f);
  EXPECT_EQ(ev[0][2].as<int64_t>(), 1700000000123LL);
  EXPECT_EQ(log.exec1("SELECT count(*) FROM view_filtered_dex_events")[0].as<int>(), 1);
  EXPECT_EQ(log.exec1("SELECT data_type FROM information_schema.columns WHERE table_name = 'log_dex_events' AND column_name = 'lfue_id'")[0]
                .as<std::string>(),
            "bigint");

  // Views compute averages (0 for count 0), DXR and hours.
  log.exec("INSERT INTO summary_dex_metrics (sument_bucket_name, sument_uat_total, sument_uat_count, "
           "sument_uwt_total, sument_uwt_count) VALUES ('b1', 7200, 4, 360, 3), ('b2', 0, 0, 0, 0)");
  auto v = log.exec("SELECT sument_bucket_name, sument_uat_avg, sument_uwt_avg, sument_cwt_avg, sument_dxr, "
                    "sument_uat_total_in_hours, sument_uwt_conseq_cost FROM view_summary_dex_metrics "
                    "ORDER BY sument_bucket_name");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_DOUBLE_EQ(v[0][1].as<double>(), 1800);
  EXPECT_DOUBLE_EQ(v[0][2].as<double>(), 120);
  EXPECT_DOUBLE_EQ(v[0][3].as<double>(), 0);
  EXPECT_DOUBLE_EQ(v[0][4].as<double>(), 5);  // 360 / 7200 * 100
  EXPECT_DOUBLE_EQ(v[0][5].as<double>(), 2);
  EXPECT_DOUBLE_EQ(v[0][6].as<double>(), 0);
  for (int col = 1; col <= 6; col++) EXPECT_DOUBLE_EQ(v[1][col].as<double>(), 0);
  log.exec("SET lmr.consequential_cost_rate_per_hour = '40'");
  EXPECT_DOUBLE_EQ(
      log.exec1("SELECT sument_uwt_conseq_cost FROM view_summary_dex_metrics WHERE sument_bucket_name = 'b1'")[0]
          .as<double>(),
      4);
  // A bucket name is unique.
  EXPECT_THROW(log.exec("INSERT INTO summary_dex_metrics (sument_bucket_name) VALUES ('b1')"), pqxx::sql_error);
}

TEST_F(DBRoutinesTest, MissingDatabasesOrTablesWithoutCreation) {
  std::string err;
  EXPECT_FALSE(OpenLmrConfigDatabase(FRW, FRO, FSettings, err, false, ScriptDir(), FClock));
  EXPECT_EQ(err, std::string("OpenLmrDatabase: Cannot open Lmr Config database") + kCheck);
  EXPECT_FALSE(OpenLmrLogDatabase(FLogRW, FLogRO, FSettings, err, false, ScriptDir(), FClock));
  EXPECT_EQ(err, std::string("OpenLmrDatabase: Cannot open Lmr Log database") + kCheck);

  // The database without its tables.
  {
    pqxx::connection admin("dbname=postgres");
    pqxx::nontransaction tx(admin);
    tx.exec("CREATE DATABASE " + tx.quote_name(FSettings.FConfigDBName));
  }
  EXPECT_FALSE(OpenLmrConfigDatabase(FRW, FRO, FSettings, err, false, ScriptDir(), FClock));
  EXPECT_EQ(err, std::string("OpenLmrDatabase: Cannot open Lmr Config database tables") + kCheck);
  // Creation allowed but the scripts are missing.
  FDebug.Clear();
  EXPECT_FALSE(OpenLmrConfigDatabase(FRW, FRO, FSettings, err, true, "/nonexistent", FClock));
  EXPECT_EQ(err, "OpenLmrDatabase: Cannot create Config database tables " + FSettings.FConfigDBName + kCheck);
  EXPECT_TRUE(FDebug.Contains(
      "ExecuteSQLScriptFile: /nonexistent/Lmr_Database_Postgre_Config_DB_Definitions.sql Error: File not found"));
  EXPECT_FALSE(OpenLmrLogDatabase(FLogRW, FLogRO, FSettings, err, true, "/nonexistent", FClock));
  EXPECT_EQ(err, "OpenLmrDatabase: Cannot create Log database " + FSettings.FLogDBName + kCheck);
  // With the scripts the tables are made once and the database opens.
  EXPECT_TRUE(OpenLmrConfigDatabase(FRW, FRO, FSettings, err, true, ScriptDir(), FClock)) << err;
}

TEST_F(DBRoutinesTest, RefusedConnectionsAreRetried22TimesThenFail) {
  std::string err;
  ASSERT_TRUE(OpenLmrConfigDatabase(FRW, FRO, FSettings, err, true, ScriptDir(), FClock)) << err;
  {
    pqxx::connection admin("dbname=postgres");
    pqxx::nontransaction tx(admin);
    tx.exec("ALTER DATABASE " + tx.quote_name(FSettings.FConfigDBName) + " ALLOW_CONNECTIONS false");
  }
  FDebug.Clear();
  // The open connection still sees the tables; every new connection is refused.
  int64_t start = FClock.NowUtcMs();
  EXPECT_FALSE(OpenOrCreateConfigDatabase(FSettings, ScriptDir(), FRW, err, false, 20, FClock));
  EXPECT_EQ(err, "Failed to open database: " + FSettings.FConfigDBName + " after 21 retries. ");
  EXPECT_EQ(Traced("ConnectToLmrConfigDatabase Warning: "), 22);
  EXPECT_EQ(FClock.NowUtcMs() - start, 21 * 5000);
  {
    pqxx::connection admin("dbname=postgres");
    pqxx::nontransaction tx(admin);
    tx.exec("ALTER DATABASE " + tx.quote_name(FSettings.FConfigDBName) + " ALLOW_CONNECTIONS true");
  }
}

TEST_F(DBRoutinesTest, ServerDownOrBlankAccount) {
  std::string err;
  CheckPGDBAvailable(FSettings, err);
  EXPECT_EQ(err, "");

  TLmrServerJSONConfig blank(FProt);
  blank.FDBUString = "";
  EXPECT_FALSE(OpenLmrConfigDatabase(FRW, FRO, blank, err, true, ScriptDir(), FClock));
  EXPECT_NE(err.find("user name"), std::string::npos) << err;
  blank.FDBUString = "u";
  blank.FDBPString = "";
  EXPECT_FALSE(OpenLmrLogDatabase(FRW, FRO, blank, err, true, ScriptDir(), FClock));
  EXPECT_NE(err.find("password"), std::string::npos) << err;

  std::string oldPort = testdb::EnvText("PGPORT");
  setenv("PGPORT", "1", 1);  // nothing listens there
  CheckPGDBAvailable(FSettings, err);
  EXPECT_EQ(err, std::string("CheckPGDBAvailable: Cannot open PG Default database") + kCheck);
  EXPECT_FALSE(OpenLmrConfigDatabase(FRW, FRO, FSettings, err, true, ScriptDir(), FClock));
  EXPECT_EQ(err, std::string("OpenLmrDatabase: Cannot open PG Default database") + kCheck);
  EXPECT_EQ(FClock.NowUtcMs(), 1700000000000LL);  // no retries
  setenv("PGPORT", oldPort.c_str(), 1);

  // A wrong password is refused the same way.
  FSettings.FDBPString = "wrong";
  CheckPGDBAvailable(FSettings, err);
  EXPECT_EQ(err, std::string("CheckPGDBAvailable: Cannot open PG Default database") + kCheck);
}

}  // namespace
