// Rolling and periodic summary cycles against PostgreSQL (a configuration and a log database per test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pqxx/pqxx>

#include "CreateLmrPeriodicSummaryThread.h"
#include "CreateLmrRollingSummaryThread.h"
#include "LmrSummaryRowShare.h"
#include "Debug.h"
#include "FakeClock.h"
#include "FakeProcessMetrics.h"
#include "FakeSecretProtector.h"
#include "FakeTimeZone.h"
#include "LmrDBConnection.h"
#include "LmrDateConvLib.h"
#include "LmrServerJSONConfig.h"
#include "MemorySinks.h"
#include "TestDatabase.h"
#include "TimeZone.h"

using namespace lmr;

namespace {

std::string Env(const char* name) { return testdb::EnvText(name); }
std::string Script(const std::string& name) { return testdb::ReadScript(name); }


int64_t EpochMs(int y, int mo, int d, int h, int mi) { return DateTimeToEpochMilli(EncodeDateTime(y, mo, d, h, mi)); }

class SummaryThreadsTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (Env("PGHOST").empty() && Env("PGPORT").empty()) GTEST_SKIP() << "needs the throwaway PostgreSQL";
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
    SetDateConvSources(&FClock, &FZone);
    FClock.Set(EpochMs(2024, 3, 15, 16, 0));
    const std::string base = testdb::UniqueDatabaseName("lmr_sum_");
    FConfigName = base + "_c";
    FLogName = base + "_l";
    testdb::CreateDatabase(FConfigName);
    testdb::CreateDatabase(FLogName);
    FConfig = std::make_unique<pqxx::connection>("dbname=" + FConfigName);
    FLogDB = std::make_unique<pqxx::connection>("dbname=" + FLogName);
    Exec(*FConfig, Script("Lmr_Database_Postgre_Config_DB_Definitions.sql"));
    Exec(*FLogDB, Script("Lmr_Database_Postgre_Log_DB_Definitions.sql"));
    FConfigRW.SetParams({FConfigName, Env("PGUSER"), Env("PGPASSWORD")});
    FLogRO.SetParams({FLogName, Env("PGUSER"), Env("PGPASSWORD")});
    FLogRW.SetParams({FLogName, Env("PGUSER"), Env("PGPASSWORD")});
    FConfigRW.Connect();
    FLogRO.Connect();
    FLogRW.Connect();
  }

  void TearDown() override {
    FRolling.reset();
    FPeriodic.reset();
    FConfigRW.Disconnect();
    FLogRO.Disconnect();
    FLogRW.Disconnect();
    FConfig.reset();
    FLogDB.reset();
    SetDateConvSources(nullptr, nullptr);
    if (FConfigName.empty()) return;
    testdb::DropDatabase(FConfigName);
    testdb::DropDatabase(FLogName);
    ResetDebugOutput();
  }

  static pqxx::result Exec(pqxx::connection& c, const std::string& sql) { return testdb::ExecCommitted(c, sql); }
  static std::string Value(pqxx::connection& c, const std::string& sql) { return testdb::FirstValueText(Exec(c, sql)); }

  // lastSummary "" leaves the last summary time unset.
  void Definition(const std::string& name, const std::string& type, const std::string& unit,
                  const std::string& periodEnd = "2030-01-01 00:00:00",
                  const std::string& lastSummary = "2024-03-15 00:00:00") {
    pqxx::work tx(*FConfig);
    tx.exec_params(
        "INSERT INTO config_dex_summary_definitions (confsum_summary_name, confsum_summary_type, "
        "confsum_summary_entity_type, confsum_summary_entity_name_match, confsum_summary_description, "
        "confsum_summary_frequency_unit, confsum_summary_period_end, confsum_summary_last_summary_time) "
        "VALUES ($1, $2, 'ComputerName', '*', $3, $4, $5, nullif($6, '')::timestamp)",
        name, type, name + " description", unit, periodEnd, lastSummary);
    tx.commit();
  }
  // Event time in UTC ("yyyy-mm-dd hh:mm:ss"); local time one hour ahead.
  void Event(const std::string& time, const std::string& computer, float active) {
    pqxx::work tx(*FLogDB);
    tx.exec_params(
        "INSERT INTO log_dex_events (lfue_event_time, lfue_local_event_time, lfue_computer_name, lfue_active_time, "
        "lfue_user_wait_time) VALUES ($1::timestamp, $1::timestamp + interval '1 hour', $2, $3, 1)",
        time, computer, active);
    tx.commit();
  }

  void Start() {
    FRolling = std::make_unique<TCreateLmrRollingSummaryThread>(FConfigRW, FLogRO, FLogRW);
    FPeriodic = std::make_unique<TCreateLmrPeriodicSummaryThread>(FConfigRW, FLogRO, FLogRW);
    FRolling->PageSize = FPeriodic->PageSize = 2;  // several pages per cycle
  }
  void Cycle() {
    FRolling->RunCycle();
    FPeriodic->RunCycle();
  }

  // bucket name -> "uat total/count, uwt count, start..end"
  std::map<std::string, std::string> Buckets() {
    std::map<std::string, std::string> out;
    for (const auto& r : Exec(*FLogDB,
                              "SELECT sument_bucket_name, sument_uat_total || '/' || sument_uat_count || ' ' || "
                              "sument_uwt_count || ' ' || sument_time_period_start || '..' || sument_time_period_end "
                              "FROM summary_dex_metrics"))
      out[r[0].c_str()] = r[1].c_str();
    return out;
  }
  int Logged(int type, const std::string& text) const {
    int n = 0;
    for (const auto& e : FLog.Entries())
      if (e.EventType == type && e.Message.find(text) != std::string::npos) ++n;
    return n;
  }

  platform::testing::TFakeClock FClock;
  platform::testing::TFakeTimeZone FZone;
  std::string FConfigName, FLogName;
  std::unique_ptr<pqxx::connection> FConfig, FLogDB;
  TLmrDBConnection FConfigRW, FLogRO, FLogRW;
  std::unique_ptr<TCreateLmrRollingSummaryThread> FRolling;
  std::unique_ptr<TCreateLmrPeriodicSummaryThread> FPeriodic;
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
};

TEST(PeriodicSummaryBucketTest, CalendarBuckets) {
  struct {
    const char* unit;
    TDateTime time, start, end;
  } cases[] = {
      {"hour", EncodeDateTime(2024, 3, 15, 14, 37), EncodeDateTime(2024, 3, 15, 14), EncodeDateTime(2024, 3, 15, 15)},
      {"Day", EncodeDateTime(2024, 3, 15, 14, 37), EncodeDateTime(2024, 3, 15), EncodeDateTime(2024, 3, 16)},
      {"MONTH", EncodeDateTime(2024, 3, 15, 14, 37), EncodeDateTime(2024, 3, 1), EncodeDateTime(2024, 4, 1)},
      {"month", EncodeDateTime(2024, 12, 31, 23, 59), EncodeDateTime(2024, 12, 1), EncodeDateTime(2025, 1, 1)},
      {"hour", EncodeDateTime(2024, 2, 29, 23, 5), EncodeDateTime(2024, 2, 29, 23), EncodeDateTime(2024, 3, 1)},
  };
  for (const auto& c : cases) {
    TDateTime s = 0, e = 0;
    ASSERT_TRUE(PeriodicSummaryBucket(c.unit, c.time, s, e)) << c.unit;
    EXPECT_EQ(DateTimeToEpochMilli(s), DateTimeToEpochMilli(c.start)) << c.unit;
    EXPECT_EQ(DateTimeToEpochMilli(e), DateTimeToEpochMilli(c.end)) << c.unit;
  }
  TDateTime s = 0, e = 0;
  EXPECT_FALSE(PeriodicSummaryBucket("week", EncodeDateTime(2024, 3, 15), s, e));
}

TEST_F(SummaryThreadsTest, LateEventIsCountedOnceAcrossCyclesAndRestarts) {
  Definition("R", "Rolling", "");
  Definition("H", "Periodic", "hour");
  Start();
  Cycle();  // marks start at the empty table
  Event("2024-03-15 15:50:00", "PC1", 10);
  Cycle();
  EXPECT_EQ(Buckets(), (std::map<std::string, std::string>{
                           {"Rolling|R|PC1", "10/1 1 2024-03-15 15:50:00..2024-03-15 15:50:00"},
                           {"Periodic|H|2024-03-15:15:00:00|2024-03-15:16:00:00|PC1",
                            "10/1 1 2024-03-15 15:00:00..2024-03-15 16:00:00"},
                       }));

  // Reaches the database an hour after its event time, behind a later one already summarised.
  FClock.Advance(3600000);
  Event("2024-03-15 14:37:00", "PC1", 5);
  Cycle();
  Cycle();
  Start();  // restart: marks come from the log database
  Cycle();
  EXPECT_EQ(Buckets(), (std::map<std::string, std::string>{
                           {"Rolling|R|PC1", "15/2 2 2024-03-15 15:50:00..2024-03-15 14:37:00"},
                           {"Periodic|H|2024-03-15:14:00:00|2024-03-15:15:00:00|PC1",
                            "5/1 1 2024-03-15 14:00:00..2024-03-15 15:00:00"},
                           {"Periodic|H|2024-03-15:15:00:00|2024-03-15:16:00:00|PC1",
                            "10/1 1 2024-03-15 15:00:00..2024-03-15 16:00:00"},
                       }));
  EXPECT_EQ(Value(*FLogDB, "SELECT string_agg(summark_last_lfue_id::text, ',' ORDER BY summark_confsum_id) "
                            "FROM log_dex_summary_marks"),
            "2,2");
  EXPECT_EQ(Logged(etError, "Error"), 0);
}

TEST_F(SummaryThreadsTest, PageAndItsMarksAreCommittedTogether) {
  Definition("R", "Rolling", "");
  Definition("H", "Periodic", "hour");
  Start();
  Cycle();
  for (int i = 0; i < 5; ++i) Event("2024-03-15 15:1" + std::to_string(i) + ":00", "PC1", 2);
  // The marks cannot be written: no page may be written without them.
  Exec(*FLogDB, "ALTER TABLE log_dex_summary_marks RENAME TO marks_away");
  Cycle();
  EXPECT_TRUE(Buckets().empty());
  Exec(*FLogDB, "ALTER TABLE marks_away RENAME TO log_dex_summary_marks");
  Cycle();
  Start();  // a restart reads the marks written with the pages
  Cycle();
  EXPECT_EQ(Buckets(), (std::map<std::string, std::string>{
                           {"Rolling|R|PC1", "10/5 5 2024-03-15 15:10:00..2024-03-15 15:14:00"},
                           {"Periodic|H|2024-03-15:15:00:00|2024-03-15:16:00:00|PC1",
                            "10/5 5 2024-03-15 15:00:00..2024-03-15 16:00:00"},
                       }));
}

TEST_F(SummaryThreadsTest, MarksKeptInTheConfigurationDatabaseAreTakenOver) {
  Definition("R", "Rolling", "");
  Event("2024-03-15 15:10:00", "PC1", 2);
  Event("2024-03-15 15:11:00", "PC1", 3);
  // An older installation kept the marks beside the definitions: the first event is summarised.
  Exec(*FConfig,
       "CREATE TABLE config_dex_summary_marks (confsummark_confsum_id bigint PRIMARY KEY, confsummark_last_lfue_id "
       "bigint NOT NULL DEFAULT 0, confsummark_first_upto bigint NOT NULL DEFAULT 0, confsummark_first_after "
       "timestamp)");
  Exec(*FConfig, "INSERT INTO config_dex_summary_marks SELECT confsum_id, 1 FROM config_dex_summary_definitions");
  Start();
  Cycle();
  EXPECT_EQ(Buckets(), (std::map<std::string, std::string>{
                           {"Rolling|R|PC1", "3/1 1 2024-03-15 15:11:00..2024-03-15 15:11:00"}}));
  EXPECT_EQ(Value(*FLogDB, "SELECT summark_last_lfue_id FROM log_dex_summary_marks"), "2");
}

TEST_F(SummaryThreadsTest, FirstSeenDefinitionTakesTheLoadedEventsAfterItsLastSummaryTime) {
  Definition("R", "Rolling", "");
  Definition("H", "Periodic", "hour");
  Definition("N", "Rolling", "", "2030-01-01 00:00:00", "");  // never summarised: from now on
  Event("2024-03-14 23:59:00", "OLD", 7);                      // before the last summary time
  Event("2024-03-15 14:37:00", "PC1", 5);
  Event("2024-03-15 14:38:00", "PC1", 5);
  Event("2024-03-15 14:39:00", "PC1", 5);
  Start();
  // The first pass fails; it is kept with the marks and finished after a restart.
  Exec(*FLogDB, "ALTER TABLE summary_dex_metrics RENAME TO summary_away");
  Cycle();
  Exec(*FLogDB, "ALTER TABLE summary_away RENAME TO summary_dex_metrics");
  const std::string marks =
      "SELECT string_agg(summark_last_lfue_id || ':' || summark_first_upto || ':' || "
      "coalesce(summark_first_after::text, '-'), ',' ORDER BY summark_confsum_id) FROM log_dex_summary_marks";
  EXPECT_EQ(Value(*FLogDB, marks), "0:4:2024-03-15 00:00:00,0:4:2024-03-15 00:00:00,4:0:-");
  Start();
  Cycle();
  Cycle();
  Event("2024-03-15 15:10:00", "PC2", 2);
  Cycle();
  EXPECT_EQ(Buckets(), (std::map<std::string, std::string>{
                           {"Rolling|R|PC1", "15/3 3 2024-03-15 14:37:00..2024-03-15 14:39:00"},
                           {"Rolling|R|PC2", "2/1 1 2024-03-15 15:10:00..2024-03-15 15:10:00"},
                           {"Rolling|N|PC2", "2/1 1 2024-03-15 15:10:00..2024-03-15 15:10:00"},
                           {"Periodic|H|2024-03-15:14:00:00|2024-03-15:15:00:00|PC1",
                            "15/3 3 2024-03-15 14:00:00..2024-03-15 15:00:00"},
                           {"Periodic|H|2024-03-15:15:00:00|2024-03-15:16:00:00|PC2",
                            "2/1 1 2024-03-15 15:00:00..2024-03-15 16:00:00"},
                       }));
  EXPECT_EQ(Value(*FLogDB, marks), "5:0:-,5:0:-,5:0:-");
}

TEST_F(SummaryThreadsTest, CalendarBucketsAndABadUnitThatDoesNotStopTheOthers) {
  Definition("H", "Periodic", "hour");
  Definition("D", "Periodic", "day");
  Definition("M", "Periodic", "MONTH");
  Definition("W", "Periodic", "week");
  Definition("E", "Periodic", "");
  Definition("Old", "Periodic", "hour", "2024-03-01 00:00:00");
  Start();
  Cycle();
  Event("2024-03-15 14:37:00", "PC1", 7);
  Cycle();
  EXPECT_EQ(Buckets(), (std::map<std::string, std::string>{
                           {"Periodic|D|2024-03-15:00:00:00|2024-03-16:00:00:00|PC1",
                            "7/1 1 2024-03-15 00:00:00..2024-03-16 00:00:00"},
                           {"Periodic|H|2024-03-15:14:00:00|2024-03-15:15:00:00|PC1",
                            "7/1 1 2024-03-15 14:00:00..2024-03-15 15:00:00"},
                           {"Periodic|M|2024-03-01:00:00:00|2024-04-01:00:00:00|PC1",
                            "7/1 1 2024-03-01 00:00:00..2024-04-01 00:00:00"},
                       }));
  EXPECT_EQ(Logged(etError, "ExecuteLmrPeriodicSummaries Error: Unrecognised time frequency unit: week"), 1);
  EXPECT_EQ(Logged(etWarning, "ConfigLmrSummaryDefinition Definition. Config Error: Invalid Frequency Unit Entry "
                              "Name: E description Entry No: 5"),
            2);
  EXPECT_EQ(Value(*FConfig, "SELECT confsum_enabled FROM config_dex_summary_definitions WHERE confsum_id = 6"), "f");
  // Each cycle that summarised raises the count and stores its end.
  EXPECT_EQ(Value(*FConfig, "SELECT confsum_summary_count || ' ' || confsum_summary_last_summary_time FROM "
                            "config_dex_summary_definitions WHERE confsum_id = 1"),
            "2 2024-03-15 16:00:00");
}

TEST_F(SummaryThreadsTest, RecalculationRebuildsFromTheHourOfItsStart) {
  Definition("R", "Rolling", "");
  Definition("H", "Periodic", "hour");
  Definition("D", "Periodic", "day");
  Start();
  Cycle();
  Event("2024-03-15 09:50:00", "PC1", 1);
  Event("2024-03-15 10:05:00", "PC2", 2);
  Event("2024-03-15 10:37:00", "PC2", 3);
  Cycle();
  Event("2024-03-15 11:20:00", "PC2", 4);
  Event("2024-03-15 09:55:00", "PC1", 5);
  Cycle();
  const auto fresh = Buckets();
  ASSERT_EQ(fresh.size(), 7u);

  // Every stored row is spoiled; the rows the recalculation must leave alone stay spoiled.
  Exec(*FLogDB, "UPDATE summary_dex_metrics SET sument_uat_count = sument_uat_count + 1000");
  Exec(*FConfig,
       "UPDATE config_server SET configsvr_prop_value = CASE WHEN configsvr_prop_name LIKE '%StartDate' "
       "THEN '2024-03-15 10:37:00' ELSE 'True' END WHERE configsvr_prop_name IN ('DBServiceRecalcRollingSummaries', "
       "'DBServiceRecalcRollingSummariesStartDate', 'DBServiceRecalcPeriodicSummaries', "
       "'DBServiceRecalcPeriodicSummariesStartDate')");
  Cycle();

  auto expected = fresh;
  expected["Rolling|R|PC1"] = "6/1002 2 2024-03-15 09:50:00..2024-03-15 09:55:00";
  expected["Periodic|H|2024-03-15:09:00:00|2024-03-15:10:00:00|PC1"] = "6/1002 2 2024-03-15 09:00:00..2024-03-15 10:00:00";
  EXPECT_EQ(Buckets(), expected);
  EXPECT_EQ(Value(*FConfig, "SELECT string_agg(configsvr_prop_value, ',' ORDER BY configsvr_prop_name) FROM "
                            "config_server WHERE configsvr_prop_name IN ('DBServiceRecalcRollingSummaries', "
                            "'DBServiceRecalcPeriodicSummaries')"),
            "False,False");
  EXPECT_EQ(Logged(etWarning, "Starting recalculating and replacing UX Periodic Summary Data from: 2024-03-15 10:37:00"), 1);
  EXPECT_EQ(Logged(etWarning, "Completed recalculating and replacing UX Periodic Summary Data"), 1);
  EXPECT_EQ(Logged(etWarning, "Completed recalculating and replacing Rolling Summary Data"), 1);

  Cycle();  // nothing new: nothing changes
  EXPECT_EQ(Buckets(), expected);
}

// Every column of every rolling row but its id, one line per row in bucket order.
std::vector<std::string> RollingRows(pqxx::connection& c) {
  std::vector<std::string> out;
  pqxx::work tx(c);
  for (const auto& r : tx.exec("SELECT to_jsonb(m) - 'sument_id' FROM summary_dex_metrics m WHERE "
                               "sument_summary_type = 'Rolling' ORDER BY sument_bucket_name"))
    out.push_back(r[0].c_str());
  tx.commit();
  return out;
}

TEST_F(SummaryThreadsTest, RollingRecalculationEqualsAFreshBuild) {
  Definition("R", "Rolling", "");
  Definition("L", "Rolling", "");
  Exec(*FConfig, "UPDATE config_dex_summary_definitions SET confsum_summary_use_local_time = true WHERE "
                 "confsum_summary_name = 'L'");
  Start();
  Cycle();
  // PC1 has events before and after the start of the recalculation, PC2 only before, PC3 only after;
  // some arrive late, behind later ones, across several cycles.
  Event("2024-03-15 08:10:00", "PC1", 1.25f);
  Event("2024-03-15 11:15:00", "PC1", 2.5f);
  Event("2024-03-15 08:20:00", "PC2", 3);
  Cycle();
  Event("2024-03-15 09:59:00", "PC1", 4);  // local time 10:59: after the start for L only
  Event("2024-03-15 12:00:00", "PC3", 5);
  Cycle();
  Event("2024-03-15 07:00:00", "PC1", 6);  // late
  Event("2024-03-15 07:30:00", "PC2", 0.5f);
  Cycle();
  const std::string recalc =
      "UPDATE config_server SET configsvr_prop_value = CASE WHEN configsvr_prop_name LIKE '%StartDate' "
      "THEN '2024-03-15 10:20:00' ELSE 'True' END WHERE configsvr_prop_name IN ('DBServiceRecalcRollingSummaries', "
      "'DBServiceRecalcRollingSummariesStartDate')";
  Exec(*FConfig, recalc);
  Cycle();
  EXPECT_EQ(Value(*FConfig, "SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = "
                            "'DBServiceRecalcRollingSummaries'"),
            "False");
  Event("2024-03-15 13:00:00", "PC2", 7);  // after the recalculation
  Cycle();
  const auto recalculated = RollingRows(*FLogDB);
  ASSERT_EQ(recalculated.size(), 6u);

  // A fresh build over the same rows: no rows, no marks, every event taken on the first pass.
  Exec(*FLogDB, "DELETE FROM summary_dex_metrics");
  Exec(*FLogDB, "DELETE FROM log_dex_summary_marks");
  Exec(*FConfig, "UPDATE config_dex_summary_definitions SET confsum_summary_last_summary_time = '2024-03-01'");
  Start();
  Cycle();
  EXPECT_EQ(RollingRows(*FLogDB), recalculated);
  EXPECT_EQ(Logged(etError, "Error"), 0);
}

// Every column of every summary row but its id, one line per row in bucket order.
std::vector<std::string> SummaryRows(pqxx::connection& c) {
  std::vector<std::string> out;
  pqxx::work tx(c);
  for (const auto& r : tx.exec("SELECT to_jsonb(m) - 'sument_id' FROM summary_dex_metrics m ORDER BY sument_bucket_name"))
    out.push_back(r[0].c_str());
  tx.commit();
  return out;
}

TEST_F(SummaryThreadsTest, RowsReadOnceForBothKindsGiveTheSummariesOfEachReadingThemItself) {
  Definition("R", "Rolling", "");
  Definition("H", "Periodic", "hour");
  Definition("D", "Periodic", "day");
  Exec(*FConfig, "UPDATE config_dex_summary_definitions SET confsum_summary_use_local_time = true WHERE "
                 "confsum_summary_name = 'D'");
  Start();
  auto share = std::make_shared<TLmrSummaryRowShare>();
  FRolling->ShareRows(share, 0);
  FPeriodic->ShareRows(share, 1);
  Cycle();
  // Pages of 2 rows; now one thread runs ahead, now the other, so a pass takes some rows the other
  // read and reads the rest itself; some events arrive late, behind later ones.
  const float actives[] = {1.25f, 2.5f, 0.1f, 3, 7.75f, 0.3f, 11, 0.7f, 5, 2.2f, 9.5f, 0.05f, 4, 6.6f, 1};
  int next = 0;
  auto add = [&](int count) {
    for (int i = 0; i < count; ++i, ++next) {
      const int minute = (next * 37) % 240;  // across hours, not in order
      char time[32];
      std::snprintf(time, sizeof time, "2024-03-15 %02d:%02d:00", 9 + minute / 60, minute % 60);
      Event(time, "PC" + std::to_string(next % 3), actives[next % std::size(actives)]);
    }
  };
  add(5);
  Cycle();
  add(3);
  FRolling->RunCycle();
  add(4);
  FPeriodic->RunCycle();
  FRolling->RunCycle();
  add(2);
  FPeriodic->RunCycle();
  add(1);
  FPeriodic->RunCycle();
  FRolling->RunCycle();
  add(6);
  Cycle();
  EXPECT_GE(share->TakenRows(), 15) << "the second pass over new rows took them from the first";
  const auto shared = SummaryRows(*FLogDB);
  ASSERT_GE(shared.size(), 10u);

  // The same rows, each thread reading every one itself.
  Exec(*FLogDB, "DELETE FROM summary_dex_metrics");
  Exec(*FLogDB, "UPDATE log_dex_summary_marks SET summark_last_lfue_id = 0");
  Start();
  Cycle();
  EXPECT_EQ(SummaryRows(*FLogDB), shared);
  EXPECT_EQ(Logged(etError, "Error"), 0);
}

TEST_F(SummaryThreadsTest, ReadAndWriteErrorsDoNotMoveTheMark) {
  Definition("R", "Rolling", "");
  Definition("H", "Periodic", "hour");
  Start();
  Cycle();
  Event("2024-03-15 14:37:00", "PC1", 5);
  Event("2024-03-15 14:38:00", "PC1", 5);
  Event("2024-03-15 14:39:00", "PC1", 5);

  Exec(*FLogDB, "ALTER TABLE summary_dex_metrics RENAME TO summary_away");
  Cycle();
  Exec(*FLogDB, "ALTER TABLE summary_away RENAME TO summary_dex_metrics");
  EXPECT_GE(Logged(etError, "ProcessLmrSummaryBucket"), 2);
  EXPECT_EQ(Value(*FLogDB, "SELECT max(summark_last_lfue_id) FROM log_dex_summary_marks"), "0");

  Exec(*FLogDB, "ALTER TABLE log_dex_events RENAME TO log_away");
  Cycle();
  Exec(*FLogDB, "ALTER TABLE log_away RENAME TO log_dex_events");
  EXPECT_EQ(Logged(etError, "TLmrLogDatabaseHandler.ProcessLmrRollingSummaries: Error: "), 1);
  EXPECT_EQ(Logged(etError, "ProcessLmrPeriodicSummaries: Error: "), 1);
  EXPECT_EQ(Value(*FLogDB, "SELECT max(summark_last_lfue_id) FROM log_dex_summary_marks"), "0");

  Cycle();
  Cycle();
  EXPECT_EQ(Buckets(), (std::map<std::string, std::string>{
                           {"Rolling|R|PC1", "15/3 3 2024-03-15 14:37:00..2024-03-15 14:39:00"},
                           {"Periodic|H|2024-03-15:14:00:00|2024-03-15:15:00:00|PC1",
                            "15/3 3 2024-03-15 14:00:00..2024-03-15 15:00:00"},
                       }));
}

TEST_F(SummaryThreadsTest, ServiceThreadsOpenTheirOwnConnectionsAndFinishWhenTold) {
  Definition("R", "Rolling", "");
  Definition("H", "Periodic", "hour");
  for (const auto& row : Exec(*FConfig, "SELECT confsum_id FROM config_dex_summary_definitions"))
    Exec(*FLogDB, "INSERT INTO log_dex_summary_marks VALUES (" + std::string(row[0].c_str()) + ", 0)");
  Event("2024-03-15 14:37:00", "PC1", 5);
  platform::testing::TFakeSecretProtector protector;
  TLmrServerJSONConfig settings(protector);
  settings.FConfigDBName = FConfigName;
  settings.FLogDBName = FLogName;
  settings.FDBUString = Env("PGUSER");
  settings.FDBPString = Env("PGPASSWORD");
  TWorkerContext context;
  context.Settings = &settings;
  context.AppExePath = LMR_SQL_DIR;
  context.Clock = &FClock;
  TCreateLmrRollingSummaryThread rolling(context);
  TCreateLmrPeriodicSummaryThread periodic(context);
  rolling.Resume();
  periodic.Resume();
  // Waits for the first cycles' rows, not for a time.
  for (int i = 0; i < 3000 && Buckets().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  rolling.SetProcessingComplete();
  periodic.SetProcessingComplete();
  rolling.WaitFor();
  periodic.WaitFor();
  EXPECT_TRUE(rolling.ThreadFinished());
  EXPECT_TRUE(periodic.ThreadFinished());
  EXPECT_EQ(Buckets(), (std::map<std::string, std::string>{
                           {"Rolling|R|PC1", "5/1 1 2024-03-15 14:37:00..2024-03-15 14:37:00"},
                           {"Periodic|H|2024-03-15:14:00:00|2024-03-15:15:00:00|PC1",
                            "5/1 1 2024-03-15 14:00:00..2024-03-15 15:00:00"},
                       }));
}

}  // namespace
