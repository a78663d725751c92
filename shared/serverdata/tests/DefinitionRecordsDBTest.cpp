#include "ConfigLmrRecipientCheckDefinitions.h"
#include "ConfigLmrReportWriterDefinitions.h"
#include "ConfigLmrSummaryDefinitions.h"
#include "ConfigTablesTestDB.h"
#include "FakeClock.h"

using namespace lmr;

namespace {
class DefinitionRecordsDBTest : public testdb::TConfigTablesTest {
protected:
  void SetUp() override {
    testdb::TConfigTablesTest::SetUp();
    Sql("DELETE FROM config_dex_summary_definitions; DELETE FROM config_dex_report_writer_definitions; "
        "DELETE FROM config_recipient_check_definitions;");
  }
  void TearDown() override {
    SetDateConvSources(nullptr, nullptr);
    testdb::TConfigTablesTest::TearDown();
  }
};
}  // namespace

TEST_F(DefinitionRecordsDBTest, SummaryLoadSkipsDisabledRowsAndSortsIds) {
  Sql("INSERT INTO config_dex_summary_definitions (confsum_id, confsum_enabled, confsum_summary_name, "
      "confsum_summary_type, confsum_summary_frequency_unit, confsum_summary_period_start, confsum_summary_use_local_time, "
      "confsum_summary_count, confsum_summary_last_summary_time) VALUES "
      "(30, true, 'Hourly', 'Periodic', 'hour', '2024-01-01 00:00:00', true, 4, '2024-02-01 10:00:00'),"
      "(10, true, 'Roll', 'Rolling', 'minute', NULL, false, 0, NULL),"
      "(20, false, 'Off', 'Rolling', 'minute', NULL, false, 0, NULL)");
  TConfigLmrSummaryDefinitions defs(*FConn, *FConn2);
  EXPECT_EQ(defs.IDList(), (std::vector<int32_t>{10, 30}));
  ASSERT_NE(defs.Find(30), nullptr);
  const TConfigLmrSummaryDefinition& d = *defs.Find(30);
  EXPECT_EQ(d.confsum_summary_name, "Hourly");
  EXPECT_EQ(d.confsum_summary_frequency_unit, "hour");
  EXPECT_TRUE(d.confsum_summary_use_local_time);
  EXPECT_EQ(d.confsum_summary_count, 4);
  EXPECT_NEAR(d.confsum_summary_period_start, EncodeDateTime(2024, 1, 1), 1e-9);
  EXPECT_NEAR(d.confsum_summary_last_summary_time, EncodeDateTime(2024, 2, 1, 10), 1e-9);
  EXPECT_EQ(defs.Find(10)->confsum_summary_last_summary_time, 0);
  EXPECT_EQ(defs.Find(20), nullptr);

  // Switching a definition off keeps it loaded with the flag false.
  EXPECT_TRUE(defs.UpdateConfigEntryEnabledFlag(d, false));
  ASSERT_NE(defs.Find(30), nullptr);
  EXPECT_FALSE(defs.Find(30)->confsum_enabled);
  EXPECT_EQ(Value("SELECT confsum_enabled FROM config_dex_summary_definitions WHERE confsum_id = 30"), "f");

  // A definition that is not loaded fails the update and changes nothing.
  TConfigLmrSummaryDefinition other;
  other.confsum_id = 20;
  EXPECT_FALSE(defs.UpdateConfigEntryEnabledFlag(other, true));
  EXPECT_EQ(Value("SELECT confsum_enabled FROM config_dex_summary_definitions WHERE confsum_id = 20"), "f");
  EXPECT_EQ(Logged(etError, "UpdateConfigEntryEnabledFlag Error: "), 1);
}

TEST_F(DefinitionRecordsDBTest, PeriodicLastSummaryTimeMovesPeriodStartOnlyBack) {
  Sql("INSERT INTO config_dex_summary_definitions (confsum_id, confsum_enabled, confsum_summary_type, "
      "confsum_summary_period_start, confsum_summary_count) VALUES "
      "(1, true, 'Periodic', '2024-05-10 00:00:00', 0), (2, true, 'Periodic', '2024-05-10 00:00:00', 0)");
  TConfigLmrSummaryDefinitions defs(*FConn, *FConn2);
  defs.Find(1)->confsum_summary_count = 7;
  EXPECT_TRUE(defs.UpdateConfigEntryLastSummaryTimeForPeriodicSummaries(*defs.Find(1), EncodeDateTime(2024, 5, 1)));
  EXPECT_TRUE(defs.UpdateConfigEntryLastSummaryTimeForPeriodicSummaries(*defs.Find(2), EncodeDateTime(2024, 5, 20)));
  EXPECT_EQ(Value("SELECT confsum_summary_period_start || '|' || confsum_summary_last_summary_time || '|' || "
                  "confsum_summary_count FROM config_dex_summary_definitions WHERE confsum_id = 1"),
            "2024-05-01 00:00:00|2024-05-01 00:00:00|7");
  EXPECT_EQ(Value("SELECT confsum_summary_period_start || '|' || confsum_summary_last_summary_time "
                  "FROM config_dex_summary_definitions WHERE confsum_id = 2"),
            "2024-05-10 00:00:00|2024-05-20 00:00:00");
  EXPECT_NEAR(defs.Find(2)->confsum_summary_last_summary_time, EncodeDateTime(2024, 5, 20), 1e-9);
}

TEST_F(DefinitionRecordsDBTest, RollingSummariesRestartFromTheEarliestTime) {
  platform::testing::TFakeClock clock;
  clock.Set(DateTimeToEpochMilli(EncodeDateTime(2024, 6, 1, 12)));
  SetDateConvSources(&clock, nullptr);
  {
    TConfigLmrSummaryDefinitions none(*FConn, *FConn2);
    EXPECT_NEAR(none.GetConfigEntryLastSummaryTimeFromRollingSummaries(), EncodeDateTime(2024, 6, 1, 12), 1e-9);
  }
  Sql("INSERT INTO config_dex_summary_definitions (confsum_id, confsum_enabled, confsum_summary_type, "
      "confsum_summary_last_summary_time) VALUES (1, true, 'Rolling', '2024-05-01 10:00:00'), "
      "(2, true, 'rolling', '2024-05-01 09:00:00'), (3, true, 'Periodic', '2024-04-01 00:00:00'), "
      "(4, false, 'Rolling', '2024-05-01 11:00:00')");
  TConfigLmrSummaryDefinitions defs(*FConn, *FConn2);
  // Only rows typed exactly 'Rolling' take part in the query; the cache ignores letter case.
  const TDateTime ten = EncodeDateTime(2024, 5, 1, 10);
  EXPECT_NEAR(defs.GetConfigEntryLastSummaryTimeFromRollingSummaries(), ten, 1e-9);
  EXPECT_NEAR(defs.Find(1)->confsum_summary_last_summary_time, ten, 1e-9);
  EXPECT_NEAR(defs.Find(2)->confsum_summary_last_summary_time, ten, 1e-9);
  EXPECT_NEAR(defs.Find(3)->confsum_summary_last_summary_time, EncodeDateTime(2024, 4, 1), 1e-9);

  Sql("UPDATE config_dex_summary_definitions SET confsum_summary_type = 'Rolling' WHERE confsum_id = 2");
  EXPECT_NEAR(defs.GetConfigEntryLastSummaryTimeFromRollingSummaries(), EncodeDateTime(2024, 5, 1, 9), 1e-9);
  EXPECT_NEAR(defs.Find(1)->confsum_summary_last_summary_time, EncodeDateTime(2024, 5, 1, 9), 1e-9);

  // Every rolling row is written, the disabled one too.
  EXPECT_TRUE(defs.UpdateConfigEntryLastSummaryTimeForRollingSummaries(EncodeDateTime(2024, 6, 1)));
  EXPECT_EQ(Value("SELECT string_agg(confsum_id || '=' || confsum_summary_last_summary_time, ',' ORDER BY confsum_id) "
                  "FROM config_dex_summary_definitions"),
            "1=2024-06-01 00:00:00,2=2024-06-01 00:00:00,3=2024-04-01 00:00:00,4=2024-06-01 00:00:00");
  EXPECT_NEAR(defs.Find(2)->confsum_summary_last_summary_time, EncodeDateTime(2024, 6, 1), 1e-9);
}

TEST_F(DefinitionRecordsDBTest, ReportWriterKeepsStoredLastCheckTime) {
  Sql("INSERT INTO config_dex_report_writer_definitions (confreport_id, confreport_enabled, confreport_report_name, "
      "confreport_report_template_name, confreport_event_count_query, confreport_report_if_no_data, "
      "confreport_only_fire_once, confreport_check_frequency, confreport_check_frequency_unit, "
      "confreport_last_check_time) VALUES "
      "(5, true, 'Daily', 'Daily.html', NULL, true, true, 2, 'day', '2024-03-04 00:00:00'),"
      "(6, false, 'Off', '', '', false, false, 1, 'day', NULL)");
  TConfigLmrReportWriterDefinitions defs(*FConn2);
  ASSERT_EQ(defs.Definitions().size(), 1u);
  TConfigLmrReportWriterDefinition* d = defs.Find(5);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->confreport_report_template_name, "Daily.html");
  EXPECT_EQ(d->confreport_event_count_query, "");
  EXPECT_TRUE(d->confreport_report_if_no_data);
  EXPECT_TRUE(d->confreport_only_fire_once);
  EXPECT_EQ(d->confreport_check_frequency, 2);
  EXPECT_NEAR(d->confreport_last_check_time, EncodeDateTime(2024, 3, 4), 1e-9);

  EXPECT_TRUE(defs.UpdateConfigEntryLastCheckTime(*d, EncodeDateTime(2024, 3, 6)));
  EXPECT_TRUE(defs.UpdateConfigEntryEnabledFlag(*d, false));
  EXPECT_EQ(Value("SELECT confreport_enabled || '|' || confreport_last_check_time FROM "
                  "config_dex_report_writer_definitions WHERE confreport_id = 5"),
            "false|2024-03-06 00:00:00");
  // A new collection (a restart) carries on from the stored time; the disabled row is gone.
  Sql("UPDATE config_dex_report_writer_definitions SET confreport_enabled = true WHERE confreport_id = 5");
  TConfigLmrReportWriterDefinitions again(*FConn2);
  EXPECT_NEAR(again.Find(5)->confreport_last_check_time, EncodeDateTime(2024, 3, 6), 1e-9);
}

TEST_F(DefinitionRecordsDBTest, RecipientLastEmailAndLastCheckTimes) {
  Sql("INSERT INTO config_recipient_check_definitions (confrecip_id, confrecip_enabled, confrecip_recipient_name, "
      "confrecip_recipient_email_addresses, confrecip_recipient_cc_email_addresses, "
      "confrecip_alert_and_report_name_match_list, confrecip_last_email_sent, confrecip_check_frequency, "
      "confrecip_check_frequency_unit, confrecip_last_check_time) VALUES "
      "(9, true, 'Ops', 'ops@example.com', NULL, 'Daily*', NULL, 1, 'hour', '2024-07-01 08:00:00'),"
      "(3, true, 'Boss', 'boss@example.com', 'cc@example.com', '*', '2024-06-30 00:00:00', 1, 'day', NULL),"
      "(4, false, 'Off', '', '', '', NULL, 1, 'day', NULL)");
  TConfigLmrRecipientCheckDefinitions defs(*FConn2);
  EXPECT_EQ(defs.IDList(), (std::vector<int64_t>{3, 9}));
  TConfigLmrRecipientCheckDefinition* ops = defs.Find(9);
  ASSERT_NE(ops, nullptr);
  EXPECT_EQ(ops->confrecip_recipient_cc_email_addresses, "");
  EXPECT_EQ(ops->confrecip_last_email_sent, 0);
  EXPECT_NEAR(ops->confrecip_last_check_time, EncodeDateTime(2024, 7, 1, 8), 1e-9);
  EXPECT_NEAR(defs.Find(3)->confrecip_last_email_sent, EncodeDateTime(2024, 6, 30), 1e-9);

  EXPECT_TRUE(defs.UpdateConfigEntryLastEmailSent(*ops, EncodeDateTime(2024, 7, 1, 9, 15)));
  EXPECT_NEAR(ops->confrecip_last_check_time, EncodeDateTime(2024, 7, 1, 8), 1e-9);
  EXPECT_EQ(Value("SELECT confrecip_last_email_sent || '|' || confrecip_last_check_time FROM "
                  "config_recipient_check_definitions WHERE confrecip_id = 9"),
            "2024-07-01 09:15:00|2024-07-01 08:00:00");
  EXPECT_TRUE(defs.UpdateConfigEntryLastCheckTime(*ops, EncodeDateTime(2024, 7, 1, 10)));
  EXPECT_EQ(Value("SELECT confrecip_last_check_time FROM config_recipient_check_definitions WHERE confrecip_id = 9"),
            "2024-07-01 10:00:00");

  TConfigLmrRecipientCheckDefinition unknown;
  unknown.confrecip_id = 4;
  EXPECT_FALSE(defs.UpdateConfigEntryLastEmailSent(unknown, 1.0));
  EXPECT_EQ(Logged(etError, "UpdateConfigEntryLastEmailTime Error: "), 1);
}

TEST_F(DefinitionRecordsDBTest, FailedLoadReportsAndReturnsFalse) {
  TConfigLmrReportWriterDefinitions defs(*FConn2);
  Sql("DROP TABLE config_dex_report_writer_definitions");
  EXPECT_FALSE(defs.LoadFromDBTable());
  EXPECT_EQ(Logged(etError, "ConfigLmrReportWriterDefinitions.LoadFromDBTable Error: "), 1);
}
