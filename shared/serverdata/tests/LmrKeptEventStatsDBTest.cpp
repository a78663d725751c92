// The kept event statistics against the whole-table queries they stand for, after loads (COPY,
// as the loader writes), purges, changes, clearing and a recalculation; and a log database made
// without them, or with those of an older version, is brought to the shipped ones when it is opened.
#include <gtest/gtest.h>

#include <fstream>
#include <pqxx/pqxx>
#include <pqxx/tablewriter>
#include <string>
#include <vector>

#include "DBRoutinesLib.h"
#include "FakeClock.h"
#include "FakeSecretProtector.h"
#include "LmrEvent.h"
#include "LmrKeptEventStats.h"
#include "LmrServerJSONConfig.h"
#include "LogDBTestDB.h"

namespace lmr::testdb {
namespace {

std::optional<std::string> TextOrNone(pqxx::work& tx, const char* sql) {
  pqxx::result r = tx.exec(sql);
  if (r.empty() || r[0][0].is_null()) return std::nullopt;
  return std::string(r[0][0].c_str());
}

int64_t Number(pqxx::work& tx, const char* sql) { return tx.exec1(sql)[0].as<int64_t>(); }

// The overview's own statements over the whole tables.
TKeptEventStats WholeTableStats(pqxx::connection& conn) {
  pqxx::work tx(conn);
  TKeptEventStats s;
  s.EventCount = Number(tx, "SELECT count(lfue_id) FROM log_dex_events ");
  s.FirstEventTime = TextOrNone(tx, "select lfue_event_time from log_dex_events order by lfue_event_time asc limit 1");
  s.LastEventTime = TextOrNone(tx, "select lfue_event_time from log_dex_events order by lfue_event_time desc limit 1");
  s.Computers =
      Number(tx, "SELECT count(distinct(lfue_computer_domain_name, lfue_computer_name)) FROM log_dex_events ");
  s.Users = Number(tx, "SELECT count(distinct(lfue_user_domain_name, lfue_username)) FROM log_dex_events ");
  s.UserSessions = Number(tx, "SELECT count(distinct(lfue_lmr_user_session_id)) FROM log_dex_events ");
  s.Exes = Number(tx, "SELECT count(distinct(lfue_exe_name)) FROM log_dex_events ");
  s.URLRoots = Number(tx, "SELECT count(distinct(lfue_url_root))  FROM log_dex_events ");
  s.HardwareConfigs = Number(tx,
                             "SELECT count(distinct(confxlog_config_hash)) FROM log_computer_config_index WHERE "
                             "confxlog_config_type = 'HW'");
  s.SoftwareConfigs = Number(tx,
                             "SELECT count(distinct(confxlog_config_hash)) FROM log_computer_config_index WHERE "
                             "confxlog_config_type = 'SW'");
  return s;
}

std::string Describe(const TKeptEventStats& s) {
  return "events " + std::to_string(s.EventCount) + " first " + s.FirstEventTime.value_or("<null>") + " last " +
         s.LastEventTime.value_or("<null>") + " computers " + std::to_string(s.Computers) + " users " +
         std::to_string(s.Users) + " sessions " + std::to_string(s.UserSessions) + " exes " +
         std::to_string(s.Exes) + " roots " + std::to_string(s.URLRoots) + " hw " +
         std::to_string(s.HardwareConfigs) + " sw " + std::to_string(s.SoftwareConfigs);
}

class KeptEventStatsTest : public TLogDBTest {
protected:
  TKeptEventStats Kept() {
    pqxx::work tx(*FCheck);
    return ReadKeptEventStats(tx);
  }
  void ExpectKeptEqualsWholeTable(const std::string& step) {
    const TKeptEventStats whole = WholeTableStats(*FCheck), kept = Kept();
    EXPECT_EQ(Describe(kept), Describe(whole)) << step;
  }

  // One COPY of n events from row `first` on, as the loader writes a staging file: a few hundred
  // computers, users and sessions over several days, with NULL and empty keys and events without a time.
  void Load(int first, int n) {
    static const std::vector<std::string> cols = {
        "lfue_event_type", "lfue_event_time", "lfue_computer_domain_name", "lfue_computer_name",
        "lfue_user_domain_name", "lfue_username", "lfue_lmr_user_session_id", "lfue_exe_name", "lfue_url_root",
        "lfue_active_time", "lfue_user_wait_time", "lfue_dxr", "lfue_cpu_bottleneck_detected"};
    pqxx::work tx(*FCheck);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    pqxx::tablewriter w(tx, "log_dex_events", cols.begin(), cols.end());
    for (int g = first; g < first + n; ++g) {
      auto orNull = [](bool isNull, const std::string& v) { return isNull ? std::string("\\N") : v; };
      char time[40];
      std::snprintf(time, sizeof time, "2026-11-%02d %02d:%02d:%02d.%03d", 1 + g / 2000 % 20, g / 60 % 24, g % 60,
                    g * 7 % 60, g % 1000);
      const std::string line =
          std::string(g % 5 == 0 ? "SessionStart" : "ActiveTime") + "\t" + orNull(g % 97 == 0, time) + "\t" +
          orNull(g % 13 == 0, "CORP") + "\t" + orNull(g % 211 == 0, "PC-" + std::to_string(g % 37)) + "\t" +
          orNull(g % 17 == 0, "CORP") + "\t" + "u" + std::to_string(g % 41) + "\t" +
          orNull(g % 19 == 0, "PC-" + std::to_string(g % 37) + "#u#" + std::to_string(g / 500)) + "\t" +
          orNull(g % 23 == 0, "app" + std::to_string(g % 11) + ".exe") + "\t" +
          (g % 3 == 0 ? std::string() : g % 29 == 0 ? "\\N" : "https://h" + std::to_string(g % 7)) + "\t" +
          std::to_string(g % 4 * 10) + "\t" + std::to_string(g % 6) + "\t" + std::to_string(g % 9) + "\t" +
          (g % 8 == 0 ? "t" : "f");
      w.write_raw_line(line);
    }
    w.complete();
#pragma GCC diagnostic pop
    tx.commit();
  }
  void AddConfig(const std::string& hash, const std::string& type) {
    Insert("log_computer_config_index", {{"confxlog_config_hash", hash}, {"confxlog_config_type", type}});
  }
  // The database service's start: open, then bring the database to the shipped definitions.
  void OpenAsTheDatabaseServiceDoes() {
    platform::testing::TFakeSecretProtector prot;
    TLmrServerJSONConfig settings(prot);
    settings.FLogDBName = FName;
    settings.FDBUString = EnvText("PGUSER");
    settings.FDBPString = EnvText("PGPASSWORD");
    platform::testing::TFakeClock clock;
    TLmrDBConnection rw, ro;
    std::string err;
    ASSERT_TRUE(OpenLmrLogDatabase(rw, ro, settings, err, false, LMR_SQL_DIR, clock)) << err;
    ASSERT_TRUE(UpgradeLmrLogDatabase(rw, LMR_SQL_DIR, err)) << err;
  }
  // Every kept row, in a fixed order, to compare a recalculation with what the triggers kept.
  std::vector<std::string> KeptRows() {
    std::vector<std::string> rows;
    for (const auto& r : Sql("SELECT k::text FROM log_dex_event_day_keys k ORDER BY 1"))
      rows.push_back(r[0].c_str());
    for (const auto& r : Sql("SELECT c::text FROM log_computer_config_counts c ORDER BY 1"))
      rows.push_back(r[0].c_str());
    return rows;
  }
};

TEST_F(KeptEventStatsTest, EmptyDatabaseGivesWhatTheWholeTableQueriesGive) {
  ExpectKeptEqualsWholeTable("empty");
  EXPECT_EQ(Kept(), TKeptEventStats{});
}

TEST_F(KeptEventStatsTest, EqualToTheWholeTableQueriesAfterLoadsPurgesChangesAndRecalculation) {
  Load(0, 6000);
  Load(6000, 9000);  // a second load into the same days and keys
  AddConfig("hw1", "HW");
  AddConfig("hw2", "HW");
  AddConfig("sw1", "SW");
  AddConfig("hw1", "SW");  // one hash as both types
  AddConfig("x1", "other");
  ExpectKeptEqualsWholeTable("after loads");
  EXPECT_EQ(Kept().EventCount, 15000);

  // Purge to a time inside a day: the day keeps its later events and its first time moves.
  ASSERT_TRUE(FHandler->PurgeOldUXEventsLogTables(EncodeDateTime(2026, 11, 4, 13, 30, 0)));
  ExpectKeptEqualsWholeTable("after a purge");

  // Events without a time make the last time NULL, as "order by ... desc" does; deleting them ends that.
  Sql("DELETE FROM log_dex_events WHERE lfue_event_time IS NULL");
  ExpectKeptEqualsWholeTable("after deleting the events without a time");
  ASSERT_TRUE(Kept().LastEventTime.has_value());

  // A change of one event's key, and of a configuration's hash.
  TLmrEvent event;
  event.FID = std::stoll(Value("SELECT min(lfue_id) FROM log_dex_events"));
  event.FComputerName = "RENAMED-PC";
  ASSERT_TRUE(FHandler->UpdateLmrEventDBRecordFromLmrEventField("ComputerName", event));
  Sql("UPDATE log_computer_config_index SET confxlog_config_hash = 'hw3' WHERE confxlog_config_hash = 'hw2'");
  Sql("DELETE FROM log_computer_config_index WHERE confxlog_config_hash = 'sw1'");
  ExpectKeptEqualsWholeTable("after changes");

  // The last event of a key goes: that key is no longer counted.
  Sql("DELETE FROM log_dex_events WHERE lfue_computer_name = 'RENAMED-PC'");
  ExpectKeptEqualsWholeTable("after deleting a key's only event");

  // A recalculation from the tables finds exactly what the triggers kept.
  const std::vector<std::string> kept = KeptRows();
  ASSERT_FALSE(kept.empty());
  {
    pqxx::work tx(*FCheck);
    RecalculateKeptEventStats(tx);
    tx.commit();
  }
  EXPECT_EQ(KeptRows(), kept);
  ExpectKeptEqualsWholeTable("after a recalculation");

  // Purge of everything, then a load after it.
  ASSERT_TRUE(FHandler->PurgeOldUXEventsLogTables(EncodeDateTime(2027, 1, 1, 0, 0, 0)));
  ExpectKeptEqualsWholeTable("after purging everything");
  EXPECT_EQ(Kept().EventCount, 0);
  Load(20000, 500);
  ExpectKeptEqualsWholeTable("after a load into an emptied table");

  ASSERT_TRUE(FHandler->ClearCurrentLogTables());
  ExpectKeptEqualsWholeTable("after clearing the log tables");
  EXPECT_EQ(Kept(), TKeptEventStats{});
}

// A log database made before the kept statistics: opening it (as the database service does) adds
// them, counted from the rows it already holds.
TEST_F(KeptEventStatsTest, OpeningADatabaseWithoutThemAddsThemFromItsRows) {
  Load(0, 3000);
  AddConfig("hw1", "HW");
  Sql("DROP TRIGGER log_dex_events_stats_insert ON log_dex_events; "
      "DROP TRIGGER log_dex_events_stats_delete ON log_dex_events; "
      "DROP TRIGGER log_dex_events_stats_update ON log_dex_events; "
      "DROP TRIGGER log_dex_events_stats_truncate ON log_dex_events; "
      "DROP TABLE log_dex_event_day_keys; DROP INDEX log_dex_events_computer_name_idx");
  Load(3000, 1000);  // rows the statistics never saw

  platform::testing::TFakeSecretProtector prot;
  TLmrServerJSONConfig settings(prot);
  settings.FLogDBName = FName;
  settings.FDBUString = EnvText("PGUSER");
  settings.FDBPString = EnvText("PGPASSWORD");
  platform::testing::TFakeClock clock;
  TLmrDBConnection rw, ro;
  std::string err;
  ASSERT_TRUE(OpenLmrLogDatabase(rw, ro, settings, err, true, LMR_SQL_DIR, clock)) << err;
  rw.Disconnect();
  ro.Disconnect();
  ExpectKeptEqualsWholeTable("after opening");
  EXPECT_EQ(Kept().EventCount, 4000);
  Load(4000, 100);
  ExpectKeptEqualsWholeTable("after a load");
}

// The definitions of a database's functions, triggers, indexes and table settings.
std::string SchemaOf(const std::string& db) {
  pqxx::connection c("dbname=" + db);
  pqxx::work tx(c);
  std::string text;
  for (const char* sql :
       {"SELECT string_agg(pg_get_functiondef(p.oid), E'\\n' ORDER BY p.proname) FROM pg_proc p "
        "WHERE p.pronamespace = current_schema()::regnamespace",
        "SELECT string_agg(pg_get_triggerdef(t.oid), E'\\n' ORDER BY t.tgname) FROM pg_trigger t WHERE NOT t.tgisinternal",
        "SELECT string_agg(indexdef, E'\\n' ORDER BY indexname) FROM pg_indexes WHERE schemaname = current_schema()",
        "SELECT string_agg(relname || ' ' || COALESCE(array_to_string(reloptions, ','), ''), E'\\n' ORDER BY relname) "
        "FROM pg_class WHERE relnamespace = current_schema()::regnamespace AND relkind IN ('r', 'i')"})
    text += tx.exec1(sql)[0].c_str() + std::string("\n----\n");
  return text;
}

// A log database made by an older version, whose kept statistics gave the same figures from another
// trigger and which lacked two summary indexes: opening it brings it to exactly what the shipped script
// makes, keeps the figures it kept (nothing counted twice or lost), and every later open leaves it alone.
TEST_F(KeptEventStatsTest, OpeningADatabaseOfAnOlderVersionBringsItToTheShippedDefinitions) {
  const std::string current = ReadScript("Lmr_Database_Postgre_Log_DB_Definitions.sql");
  std::ifstream in(std::string(LMR_SERVERDATA_TEST_DATA) + "/KeptEventStatsOfAnOlderVersion.sql");
  const std::string olderPart((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(olderPart.empty());
  const std::string older = current.substr(0, current.find("-- Kept event statistics.")) + olderPart;
  ASSERT_NE(older, current);

  // This test's database made again from the older script, loaded and purged under its triggers.
  FHandler.reset();
  FRO.Disconnect();
  FRW.Disconnect();
  FCheck.reset();
  DropDatabase(FName);
  CreateDatabase(FName);
  FCheck = std::make_unique<pqxx::connection>("dbname=" + FName);
  RunScript(*FCheck, older);
  Load(0, 4000);
  Load(4000, 2000);
  AddConfig("hw1", "HW");
  Sql("DELETE FROM log_dex_events WHERE lfue_event_time < '2026-11-02 12:00'");
  ExpectKeptEqualsWholeTable("under the older triggers");

  // What the shipped script makes on a new database.
  const std::string shipped = FName + "_new";
  CreateDatabase(shipped);
  {
    pqxx::connection c("dbname=" + shipped);
    RunScript(c, current);
  }
  const std::string shippedSchema = SchemaOf(shipped);
  DropDatabase(shipped);
  ASSERT_NE(SchemaOf(FName), shippedSchema);

  const std::vector<std::string> keptBefore = KeptRows();
  OpenAsTheDatabaseServiceDoes();
  EXPECT_EQ(SchemaOf(FName), shippedSchema);
  EXPECT_EQ(KeptRows(), keptBefore);
  ExpectKeptEqualsWholeTable("after opening");

  // Later opens change nothing: the trigger function is not even written again.
  const std::string written = Value("SELECT xmin::text FROM pg_proc WHERE proname = 'lmr_event_stats_trigger'");
  OpenAsTheDatabaseServiceDoes();
  OpenAsTheDatabaseServiceDoes();
  EXPECT_EQ(Value("SELECT xmin::text FROM pg_proc WHERE proname = 'lmr_event_stats_trigger'"), written);
  EXPECT_EQ(KeptRows(), keptBefore);

  // The shipped triggers keep them from here on; a recalculation finds what they kept.
  Load(6000, 3000);
  Sql("DELETE FROM log_dex_events WHERE lfue_event_time < '2026-11-03 06:00'");
  ExpectKeptEqualsWholeTable("after a load and a purge");
  const std::vector<std::string> kept = KeptRows();
  {
    pqxx::work tx(*FCheck);
    RecalculateKeptEventStats(tx);
    tx.commit();
  }
  EXPECT_EQ(KeptRows(), kept);
}

}  // namespace
}  // namespace lmr::testdb
