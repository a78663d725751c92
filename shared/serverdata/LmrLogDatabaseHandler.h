#pragma once
// Operations of the server programs on the log database: stored events, summary buckets,
// alerts, reports, configuration history and purges.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "LmrDateConvLib.h"
#include "LogFilteredUXEvent.h"

namespace pqxx {
class row;
class transaction_base;
}  // namespace pqxx

namespace lmr {

class TLmrDBConnection;
class TLmrEvent;
class TConfigServer;
struct TConfigLmrSummaryDefinition;
struct TConfigLmrReportWriterDefinition;

struct TUXAlertLogEntry {
  int32_t uxalog_severity_level = 0;
  std::string uxalog_severity_level_text;
  TDateTime uxalog_alert_timestamp = 0;
  TDateTime uxalog_alert_local_timestamp = 0;
  std::string uxalog_alert_name;
  std::string uxalog_alert_text;
  int32_t uxalog_no_of_users_affected = 0;
  int32_t uxalog_no_of_desktop_apps_affected = 0;
  int32_t uxalog_no_of_web_apps_affected = 0;
  int32_t uxalog_total_no_of_events = 0;
  int32_t uxalog_total_no_of_users = 0;
  int32_t uxalog_total_no_of_desktop_apps = 0;
  int32_t uxalog_total_no_of_web_apps = 0;
  float uxalog_alert_event_count = 0;
  float uxalog_alert_event_count_threshold = 0;
  float uxalog_alert_events_per_minute = 0;
  TDateTime uxalog_alert_check_period_start = 0;
  TDateTime uxalog_alert_check_period_end = 0;
  int64_t uxalog_triage_score = 0;
};

struct TDXReportLogEntry {
  TDateTime DXRlog_report_timestamp = 0;
  TDateTime DXRlog_report_local_timestamp = 0;
  std::string DXRlog_report_name;
  std::string DXRlog_report_text;
  TDateTime DXRlog_report_period_start = 0;
  TDateTime DXRlog_report_period_end = 0;
};

struct TLogComputerConfigIndex {
  int64_t confxlog_id = 0;
  std::string confxlog_config_hash;
  std::string confxlog_config_type;  // "HW" or "SW"
  std::string confxlog_config_friendly_name;
  std::string confxlog_config;
  std::string confxlog_config_text;
  std::string confxlog_config_diffs;
  std::string confxlog_config_prev_hash;
};

// Events gathered for their summary buckets and written together: per bucket the stored row is
// read once and the events are applied to it in the order they were added, exactly as one call
// of ProcessLmrSummaryBucket per event would, then the row is written once.
class TLmrSummaryBatch {
public:
  size_t BucketCount() const { return FBuckets.size(); }
  size_t EventCount() const { return FEventCount; }
  void Clear();

private:
  friend class TLmrLogDatabaseHandler;
  struct TContribution {
    float Values[5];  // active, user wait, cursor wait, app response, not responding
    int32_t BottleneckCount;
    bool Flags[4];  // cpu, ram, disk, net
    TDateTime BucketEnd;
  };
  struct TBucket {
    std::string SummaryType, Frequency, EntityType, EntityName, FriendlyName, BucketName;
    TDateTime BucketStart = 0;
    std::vector<TContribution> Events;
  };
  std::vector<TBucket> FBuckets;                     // in order of first appearance
  std::unordered_map<std::string, size_t> FIndex;    // bucket name -> position
  std::unordered_map<std::string, std::string> FFriendlyConfigNames;  // hash -> friendly name, this batch
  size_t FEventCount = 0;
  std::string FName, FFriendlyName, FBucketName;  // working texts of the event being added
};

class TLmrLogDatabaseHandler {
public:
  // Connections are kept, not owned.
  TLmrLogDatabaseHandler(TLmrDBConnection& readOnly, TLmrDBConnection& readWrite);
  TLmrLogDatabaseHandler(const TLmrLogDatabaseHandler&) = delete;
  TLmrLogDatabaseHandler& operator=(const TLmrLogDatabaseHandler&) = delete;

  // --- Stored events ---
  void PopulateLogFilteredUXEventsFieldsFromDBRecord(const pqxx::row& row, TLogFilteredUXEvent& record);
  void LogFilteredUXEventsFieldsToCSV(const TLogFilteredUXEvent& record, std::string& csvValues, bool useDoubleQuotes,
                                      std::string& csvHeader);
  // Keys are the decimal lfue_id. Errors reach the caller.
  void PopulateLmrEventTableFromUserSessionInDB(const std::string& sessionID,
                                                std::map<std::string, std::unique_ptr<TLogFilteredUXEvent>>& table);
  // Period (start, end] in UTC event time, the time of the alert periods; 0 when not connected;
  // errors reach the caller.
  int64_t GetTotalEventCount(TDateTime startTime, TDateTime endTime);
  int64_t GetTotalUserCount(TDateTime startTime, TDateTime endTime);
  int64_t GetTotalDesktopAppCount(TDateTime startTime, TDateTime endTime);
  int64_t GetTotalWebAppCount(TDateTime startTime, TDateTime endTime);
  void GetAllUserSessionIDsList(std::vector<std::string>* list);
  bool CheckIfUserSessionIDExists(const std::string& sessionID);
  bool CheckIfComputerNameExists(const std::string& nameFragment);
  TDateTime FindTheDateOfTheFirstUXEvent();
  bool CheckIfSummaryBucketNameExists(const std::string& bucketName);
  // Updates one column of the stored row of the event (field name of TLmrEvent, any case).
  bool UpdateLmrEventDBRecordFromLmrEventField(const std::string& eventFieldName, const TLmrEvent& event);
  void PopulateLmrEventFromLogFilteredUXEventFields(const TLogFilteredUXEvent& record, TLmrEvent& event);
  // Appends one JSON line per row of view_filtered_dex_events; the number of rows written.
  int64_t PopulateJSONfileFromDEXEventsInDB(const std::string& fileName);

  // --- Summaries ---
  // The view_dex_events columns summary buckets are made from (id, times, the entity name tokens,
  // measured times and bottlenecks), as a select list: a summary pass needs no other.
  static const std::string& SummaryEventColumns();
  void ComposeEntityNameFromEvent(const std::string& entityType, const std::string& entityNameMatch,
                                  std::string& entityName, bool friendly, const TLogFilteredUXEvent& event);
  // Friendly look-ups let database errors reach the caller.
  void GetConfigName(const std::string& configHash, bool friendly, std::string& name);
  void GetCombinedConfigName(const std::string& hardwareHash, const std::string& softwareHash, std::string& name,
                             bool friendly);
  // One event into its bucket. True also when the event belongs to no bucket; false when the
  // database failed (the event is then not counted).
  bool ProcessLmrSummaryBucket(const std::string& bucketNameStub, const TConfigLmrSummaryDefinition& definition,
                               const TConfigServer* serverProps, const TLogFilteredUXEvent& event, TDateTime bucketEnd,
                               TDateTime bucketStart);
  enum class TSummaryAddResult { Added, NoBucket, Failed };
  // Gathers one event for its bucket (no bucket writes). Failed: a friendly-name lookup failed (logged).
  TSummaryAddResult AddEventToSummaryBatch(TLmrSummaryBatch& batch, const std::string& bucketNameStub,
                              const TConfigLmrSummaryDefinition& definition, const TLogFilteredUXEvent& event,
                              TDateTime bucketEnd, TDateTime bucketStart);
  // The bucket name (stub + "|" + entity name) an event would be added under, with the batch's
  // friendly-name cache; empty unless Added.
  TSummaryAddResult SummaryBucketName(TLmrSummaryBatch& batch, const std::string& bucketNameStub,
                                      const TConfigLmrSummaryDefinition& definition, const TLogFilteredUXEvent& event,
                                      std::string& bucketName);
  // Writes every bucket of the batch in one transaction; false (nothing written) on a database
  // error. The batch is kept either way. alsoInTransaction, when set, writes more in the same
  // transaction (even for an empty batch), so both are committed or neither.
  bool ApplySummaryBatch(TLmrSummaryBatch& batch,
                         const std::function<void(pqxx::transaction_base&)>& alsoInTransaction = {});
  bool DeleteDXRollingSummariesFromDate(TDateTime deleteFromDate);
  // Deletes the summary rows of these bucket names in one transaction; errors reach the caller.
  void DeleteSummaryBuckets(const std::vector<std::string>& bucketNames);
  bool DeleteUXPeriodicSummariesFromDate(TDateTime deleteFromDate);
  void UpdateSummaryEntityMetricsConfigFriendlyNames();
  bool UpdateEntityFiendlyNameInSummaryEntityMetrics(int64_t rowID, const std::string& friendlyName,
                                                      TLmrDBConnection& readWrite);

  // --- Alerts and reports ---
  // Errors reach the caller.
  void StoreUXAlertLogEntry(const TUXAlertLogEntry& entry);
  bool StoreDXReportLogEntry(const TDXReportLogEntry& entry);
  void WriteReportToDBReportLog(const TConfigLmrReportWriterDefinition& definition, TLmrDBConnection* connection,
                                const std::string& reportText, TDateTime periodStart, TDateTime periodEnd);
  bool DeleteUXAlertsFromDate(TDateTime deleteFromDate);
  bool DeleteUXAlert(const std::string& alertName, TDateTime alertTimestamp);
  bool DeleteDXReportsFromDate(TDateTime deleteFromDate);
  bool DeleteUXReport(const std::string& reportName, TDateTime reportTimestamp);

  // --- Configuration history ---
  bool StoreComputerConfigDataInDB(const TLmrEvent& event);
  bool GetComputerConfigIndexRecord(const std::string& configHash, TLogComputerConfigIndex& record);
  static void RetrieveTableValueByKey(const std::map<std::string, std::string>& table, const std::string& key,
                                      std::string& value);

  // --- Purges ---
  bool PurgeOldUXEventsLogTables(TDateTime purgeToDate);
  bool PurgeOldComputerConfigLogTables(TDateTime purgeToDate);
  bool PurgeOldAlertTables(TDateTime purgeToDate);
  bool PurgeOldReportTables(TDateTime purgeToDate);
  bool PurgeOldUXSummaries(TDateTime purgeToDate);
  bool ClearCurrentLogTables();
  bool ClearCurrentLogTable(const std::string& tableName);

  TLmrDBConnection& FLmrLogDBConnRO;
  TLmrDBConnection& FLmrLogDBConnRW;

private:
  int64_t CountInPeriod(const char* sql, TDateTime startTime, TDateTime endTime);
  // One statement with a date parameter in its own transaction; errors logged with the prefix.
  bool ExecDateStatement(const std::string& sql, TDateTime date, const std::string& routine);
  void ComposeEntityName(const std::string& entityType, const std::string& entityNameMatch, std::string& entityName,
                         bool friendly, const TLogFilteredUXEvent& event,
                         std::unordered_map<std::string, std::string>* friendlyCache);
  // The entity's name and friendly name for the bucket of an event; Added when it has a bucket.
  TSummaryAddResult ComposeSummaryBucket(TLmrSummaryBatch& batch, const std::string& bucketNameStub,
                                         const TConfigLmrSummaryDefinition& definition,
                                         const TLogFilteredUXEvent& event, std::string& name,
                                         std::string& friendlyName);
};

// Configuration NVP text as HTML lines; the text itself is escaped.
std::string ConfigNVPTextToSafeHTML(const std::string& text);

}  // namespace lmr
