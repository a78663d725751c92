#include <gtest/gtest.h>

#include "ConfigLmrReportWriterDefinitions.h"
#include "FakeClock.h"
#include "FakeTimeZone.h"
#include "LmrDateConvLib.h"
#include "LmrEvent.h"
#include "LmrLogDatabaseHandler.h"
#include "LogDBTestDB.h"
#include "TimeZone.h"

using namespace lmr;
using lmr::testdb::TLogDBTest;

namespace {

// A zone a fixed number of seconds east of UTC, without daylight saving.

// Configuration texts as they arrive in a "ConfigChange" event.
const char* const kHardwareNVP =
    "\\\"Computer_Manufacturer\\\"=\\\"Dell Inc.\\\",\\\"Computer_Model\\\"=\\\"OptiPlex <7090>\\\"";
const char* const kSoftwareNVP =
    "\\\"OS_Build_No\\\"=\\\"22631\\\",\\\"OS_Edition\\\"=\\\"Enterprise\\\",\\\"OS_Major_Version\\\"=\\\"10\\\","
    "\\\"OS_Minor_Version\\\"=\\\"0\\\",\\\"OS_Name\\\"=\\\"Windows 11\\\"";

class LogDBHistoryTest : public TLogDBTest {
protected:
  static void ConfigEvent(TLmrEvent& e, bool hwDiffs, bool swDiffs) {
    e.FEventType = "ConfigChange";
    e.FEventTime = EncodeDateTime(2024, 3, 1, 9, 0, 0);
    e.FComputerDomainName = "CORP";
    e.FComputerName = "PC1";
    e.FHardwareConfigHash = "HW1";
    e.FHardwareConfig = kHardwareNVP;
    e.FHardwareConfigDiffs = hwDiffs ? "\\\"Computer_Model\\\"=\\\"OptiPlex <7090>\\\"" : "";
    e.FHardwareConfigPrevHash = "HW0";
    e.FSoftwareConfigHash = "SW1";
    e.FSoftwareConfig = kSoftwareNVP;
    e.FSoftwareConfigDiffs = swDiffs ? "\\\"OS_Build_No\\\"=\\\"22631\\\"" : "";
  }
};

TEST_F(LogDBHistoryTest, HardwareChangeIsIndexedOncePerHash) {
  TLmrEvent e;
  ConfigEvent(e, true, false);
  ASSERT_TRUE(FHandler->StoreComputerConfigDataInDB(e));
  EXPECT_EQ(Count("log_computer_config_changes"), 1);
  EXPECT_EQ(Value("SELECT string_agg(confxlog_config_type || ':' || confxlog_config_hash, ',') FROM "
                  "log_computer_config_index"),
            "HW:HW1");
  EXPECT_EQ(Value("SELECT conflog_config_change_timestamp || '|' || conflog_computer_domain_name || '|' || "
                  "conflog_computer_name || '|' || conflog_hardware_config_hash || '|' || conflog_software_config_hash "
                  "FROM log_computer_config_changes"),
            "2024-03-01 09:00:00|CORP|PC1|HW1|SW1");
  EXPECT_EQ(Value("SELECT conflog_hardware_config FROM log_computer_config_changes"), kHardwareNVP);

  TLogComputerConfigIndex idx;
  ASSERT_TRUE(FHandler->GetComputerConfigIndexRecord("HW1", idx));
  EXPECT_EQ(idx.confxlog_config_type, "HW");
  // No Computer_Memory: the name ends with a blank.
  EXPECT_EQ(idx.confxlog_config_friendly_name, "Dell Inc. OptiPlex <7090> ");
  EXPECT_EQ(idx.confxlog_config, kHardwareNVP);
  // HTML lines, with the endpoint's text escaped.
  EXPECT_EQ(idx.confxlog_config_text,
            "\"Computer_Manufacturer\"=\"Dell Inc.\"<br>\"Computer_Model\"=\"OptiPlex &lt;7090&gt;\"");
  EXPECT_EQ(idx.confxlog_config_diffs, "\"Computer_Model\"=\"OptiPlex &lt;7090&gt;\"");
  EXPECT_EQ(idx.confxlog_config_prev_hash, "HW0");
  EXPECT_FALSE(FHandler->GetComputerConfigIndexRecord("SW1", idx));

  // The same hash again: a change row only.
  ASSERT_TRUE(FHandler->StoreComputerConfigDataInDB(e));
  EXPECT_EQ(Count("log_computer_config_changes"), 2);
  EXPECT_EQ(Count("log_computer_config_index"), 1);

  // No differences: nothing stored.
  TLmrEvent none;
  ConfigEvent(none, false, false);
  EXPECT_TRUE(FHandler->StoreComputerConfigDataInDB(none));
  EXPECT_EQ(Count("log_computer_config_changes"), 2);
}

TEST_F(LogDBHistoryTest, SoftwareFriendlyNameAndFailures) {
  TLmrEvent e;
  ConfigEvent(e, false, true);
  ASSERT_TRUE(FHandler->StoreComputerConfigDataInDB(e));
  TLogComputerConfigIndex idx;
  ASSERT_TRUE(FHandler->GetComputerConfigIndexRecord("SW1", idx));
  EXPECT_EQ(idx.confxlog_config_type, "SW");
  EXPECT_EQ(idx.confxlog_config_friendly_name, "Windows 11 Enterprise Version: 10.0 Build: 22631");
  EXPECT_EQ(Count("log_computer_config_index"), 1);

  // An unreadable configuration text: empty friendly name, logged, still stored.
  TLmrEvent bad;
  ConfigEvent(bad, false, true);
  bad.FSoftwareConfigHash = "SW2";
  bad.FSoftwareConfig = "\\\"a\\\"=\\\"1\\\",\\\"A\\\"=\\\"2\\\"";
  ASSERT_TRUE(FHandler->StoreComputerConfigDataInDB(bad));
  ASSERT_TRUE(FHandler->GetComputerConfigIndexRecord("SW2", idx));
  EXPECT_EQ(idx.confxlog_config_friendly_name, "");
  EXPECT_EQ(Logged(etError, "StoreComputerConfigDataInDB/SWFriendlyName: Error: "), 1);

  Sql("DROP TABLE log_computer_config_changes");
  EXPECT_FALSE(FHandler->StoreComputerConfigDataInDB(e));
  EXPECT_EQ(Logged(etWarning, "StoreComputerConfigDataInDB/Insert1 Warning: Insert failed: "), 1);
}

TEST_F(LogDBHistoryTest, PurgesDeleteOnlyOlderRowsByTheirUTCColumns) {
  const std::string cut = "2024-03-01 00:00:00";
  const TDateTime cutDate = EncodeDateTime(2024, 3, 1);
  // Old UTC time but a local time after the cut, and the other way round.
  InsertEvent({{"lfue_event_time", "2024-02-29 23:00:00"}, {"lfue_local_event_time", "2024-03-01 01:00:00"}});
  InsertEvent({{"lfue_event_time", "2024-03-01 00:30:00"}, {"lfue_local_event_time", "2024-02-29 20:30:00"}});
  InsertEvent({{"lfue_event_time", cut}, {"lfue_local_event_time", cut}});
  struct Table {
    const char* table;
    const char* column;
  };
  const Table tables[] = {{"log_computer_config_changes", "conflog_config_change_timestamp"},
                          {"log_dex_alerts", "uxalog_alert_timestamp"},
                          {"log_dex_reports", "DXRlog_report_timestamp"},
                          {"summary_dex_metrics", "sument_time_period_start"}};
  for (const auto& t : tables) {
    for (const char* when : {"2024-02-29 23:59:59", "2024-03-01 00:00:00", "2024-03-02 00:00:00"}) {
      testdb::TColumns cols{{t.column, when}};
      if (std::string(t.table) == "summary_dex_metrics") cols.push_back({"sument_bucket_name", when});
      Insert(t.table, cols);
    }
  }
  using Purge = bool (TLmrLogDatabaseHandler::*)(TDateTime);
  const std::pair<Purge, const char*> purges[] = {
      {&TLmrLogDatabaseHandler::PurgeOldUXEventsLogTables, "log_dex_events"},
      {&TLmrLogDatabaseHandler::PurgeOldComputerConfigLogTables, "log_computer_config_changes"},
      {&TLmrLogDatabaseHandler::PurgeOldAlertTables, "log_dex_alerts"},
      {&TLmrLogDatabaseHandler::PurgeOldReportTables, "log_dex_reports"},
      {&TLmrLogDatabaseHandler::PurgeOldUXSummaries, "summary_dex_metrics"},
  };
  for (const auto& [purge, table] : purges) {
    EXPECT_TRUE((FHandler.get()->*purge)(cutDate - 30)) << table;  // earlier than every row
    EXPECT_EQ(Count(table), 3) << table;
    EXPECT_TRUE((FHandler.get()->*purge)(cutDate)) << table;
    EXPECT_EQ(Count(table), 2) << table;
  }
  EXPECT_EQ(Value("SELECT string_agg(lfue_event_time::text, ',' ORDER BY lfue_event_time) FROM log_dex_events"),
            "2024-03-01 00:00:00,2024-03-01 00:30:00");

  Sql("DROP TABLE log_dex_reports");
  EXPECT_FALSE(FHandler->PurgeOldReportTables(cutDate));
  EXPECT_EQ(Logged(etError, "PurgeOldReportTables.log_dex_reports Error: "), 1);
}

TEST_F(LogDBHistoryTest, AlertsAndReportsAreStoredAndDeleted) {
  TUXAlertLogEntry a;
  a.uxalog_severity_level = 2;
  a.uxalog_severity_level_text = "Warning";
  a.uxalog_alert_timestamp = EncodeDateTime(2024, 3, 1, 10, 0, 0);
  a.uxalog_alert_local_timestamp = EncodeDateTime(2024, 3, 1, 11, 0, 0);
  a.uxalog_alert_name = "Slow 'apps'";
  a.uxalog_alert_text = "<b>5</b> events";
  a.uxalog_total_no_of_events = 40;
  a.uxalog_no_of_users_affected = 3;
  a.uxalog_alert_event_count = 5.5f;
  a.uxalog_alert_events_per_minute = 0.25f;
  a.uxalog_triage_score = 9000000000;
  FHandler->StoreUXAlertLogEntry(a);
  a.uxalog_alert_timestamp = EncodeDateTime(2024, 3, 2, 10, 0, 0);
  FHandler->StoreUXAlertLogEntry(a);
  EXPECT_EQ(Value("SELECT uxalog_alert_name || '|' || uxalog_alert_text || '|' || uxalog_severity_level || '|' || "
                  "uxalog_total_no_of_events || '|' || uxalog_no_of_users_affected || '|' || uxalog_alert_event_count "
                  "|| '|' || uxalog_alert_events_per_minute || '|' || uxalog_triage_score || '|' || "
                  "uxalog_alert_local_timestamp FROM log_dex_alerts ORDER BY uxalog_alert_timestamp LIMIT 1"),
            "Slow 'apps'|<b>5</b> events|2|40|3|5.5|0.25|9000000000|2024-03-01 11:00:00");
  EXPECT_TRUE(FHandler->DeleteUXAlert("Slow 'apps'", EncodeDateTime(2024, 3, 1, 10, 0, 0)));
  EXPECT_EQ(Count("log_dex_alerts"), 1);
  EXPECT_TRUE(FHandler->DeleteUXAlertsFromDate(EncodeDateTime(2024, 3, 2, 10, 0, 0)));  // strictly after
  EXPECT_EQ(Count("log_dex_alerts"), 1);
  EXPECT_TRUE(FHandler->DeleteUXAlertsFromDate(EncodeDateTime(2024, 3, 2, 9, 0, 0)));
  EXPECT_EQ(Count("log_dex_alerts"), 0);

  // The local time stamp of a report is the period end plus the server's bias.
  platform::testing::TFakeClock clock;
  platform::testing::TFakeTimeZone zone(3600);
  SetDateConvSources(&clock, &zone);
  TConfigLmrReportWriterDefinition def;
  def.confreport_report_name = "Daily";
  const std::string big(200000, 'x');
  FHandler->WriteReportToDBReportLog(def, nullptr, big, EncodeDateTime(2024, 3, 1), EncodeDateTime(2024, 3, 2));
  FHandler->WriteReportToDBReportLog(def, nullptr, "second", EncodeDateTime(2024, 3, 2), EncodeDateTime(2024, 3, 3));
  SetDateConvSources(nullptr, nullptr);
  EXPECT_EQ(Value("SELECT DXRlog_report_timestamp || '|' || DXRlog_report_local_timestamp || '|' || "
                  "DXRlog_report_period_start || '|' || length(DXRlog_report_text) FROM log_dex_reports ORDER BY "
                  "DXRlog_report_timestamp LIMIT 1"),
            "2024-03-02 00:00:00|2024-03-02 01:00:00|2024-03-01 00:00:00|200000");
  EXPECT_TRUE(FHandler->DeleteUXReport("Daily", EncodeDateTime(2024, 3, 2)));
  EXPECT_EQ(Value("SELECT DXRlog_report_text FROM log_dex_reports"), "second");
  EXPECT_TRUE(FHandler->DeleteDXReportsFromDate(EncodeDateTime(2024, 3, 1)));
  EXPECT_EQ(Count("log_dex_reports"), 0);

  FRW.Disconnect();
  EXPECT_FALSE(FHandler->StoreDXReportLogEntry(TDXReportLogEntry{}));
  FHandler->StoreUXAlertLogEntry(a);  // closed connection: nothing happens
  EXPECT_FALSE(FHandler->DeleteUXReport("Daily", 0));
  EXPECT_EQ(Logged(etError, "DeleteUXReport Error: "), 1);
}

TEST_F(LogDBHistoryTest, ClearingGoesOnPastAMissingTable) {
  InsertEvent({{"lfue_username", "ann"}});
  Insert("log_computer_config_index", {{"confxlog_config_hash", "H"}});
  Insert("summary_dex_metrics", {{"sument_bucket_name", "B"}});
  Sql("DROP TABLE log_dex_alerts");
  EXPECT_FALSE(FHandler->ClearCurrentLogTables());
  EXPECT_EQ(Logged(etError, "ClearCurrentLogTables Error: "), 1);
  for (const char* t : {"log_dex_events", "log_computer_config_index", "summary_dex_metrics"}) EXPECT_EQ(Count(t), 0) << t;
  EXPECT_FALSE(FHandler->ClearCurrentLogTable("pg_class; DROP TABLE log_dex_events"));
  EXPECT_EQ(Value("SELECT to_regclass('log_dex_events') IS NOT NULL"), "t");
}

}  // namespace
