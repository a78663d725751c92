#include "CreateLmrRollingSummaryThread.h"

#include <stdexcept>
#include <vector>

#include <pqxx/pqxx>

#include "ConfigLmrSummaryDefinitions.h"
#include "ConfigServer.h"
#include "ConfigValueConv.h"
#include "Debug.h"
#include "LmrDBConnection.h"
#include "LmrLib.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrSummaryMarks.h"
#include "LmrSummaryPass.h"
#include "PeriodScheduler.h"

namespace lmr {

namespace {

bool IsRolling(const TConfigLmrSummaryDefinition& d) { return text::SameText(d.confsum_summary_type, "Rolling"); }

std::string RollingBucketStub(const TConfigLmrSummaryDefinition& d) {
  return d.confsum_summary_type + "|" + d.confsum_summary_name;
}

const TLmrSummaryWorkerThread::TCycleNames kNames{"DBServiceRecalcRollingSummariesStartDate",
                                                  "DBServiceRecalcRollingSummaries",
                                                  "DBServiceRollingSummariesLoopDelay", "ExecuteLmrRollingtSummaries"};
}  // namespace

TCreateLmrRollingSummaryThread::TCreateLmrRollingSummaryThread(const TWorkerContext& context)
    : TLmrSummaryWorkerThread("TCreateLmrRollingSummaryThread", context, kNames) {}

TCreateLmrRollingSummaryThread::TCreateLmrRollingSummaryThread(TLmrDBConnection& configRW, TLmrDBConnection& logRO,
                                                               TLmrDBConnection& logRW)
    : TLmrSummaryWorkerThread("TCreateLmrRollingSummaryThread", configRW, logRO, logRW, kNames) {}

TCreateLmrRollingSummaryThread::~TCreateLmrRollingSummaryThread() {
  SetProcessingComplete();
  WaitFor();
}

bool TCreateLmrRollingSummaryThread::InitialiseRecalcAndReplaceRollingSummariesData(TDateTime startDate) {
  FRecalculating = true;
  if (startDate <= 0) startDate = NowUTCDateTime();
  WriteErrorOrDiagnosticEntry(
      "Starting recalculating and replacing UX Rolling Summary Data from: " + configvalue::FormatDateTimeText(startDate),
      etWarning, 1);
  FRecalcFrom = TruncateToHour(startDate);
  for (const auto& [id, d] : FDefinitions->Definitions()) d->confsum_summary_count = 0;
  FDefinitions->UpdateConfigEntryLastSummaryTimeForRollingSummaries(FRecalcFrom);
  // A rolling row holds one entity from its first event on: every row that holds an event from the
  // start on is rebuilt from all of its events, the older ones included.
  FRebuildBuckets.clear();
  try {
    std::vector<const TConfigLmrSummaryDefinition*> rolling;
    for (int32_t id : FDefinitions->IDList()) {
      const TConfigLmrSummaryDefinition* d = FDefinitions->Find(id);
      if (d && d->confsum_enabled && IsRolling(*d)) rolling.push_back(d);
    }
    const std::string from = configvalue::DateTimeToTimestampText(FRecalcFrom);
    pqxx::connection& ro = FLogHandler->FLmrLogDBConnRO.Conn();
    TLmrSummaryBatch names;  // its friendly-name cache only
    int64_t cursor = 0;
    TLogFilteredUXEvent event;  // read into again row after row (the reader sets every field)
    for (;;) {
      pqxx::result r;
      {
        pqxx::read_transaction tx(ro);
        r = tx.exec_params(
            "SELECT " + TLmrLogDatabaseHandler::SummaryEventColumns() +
                " FROM view_dex_events WHERE lfue_id > $1 AND (lfue_event_time >= $2::timestamp OR "
            "lfue_local_event_time >= $2::timestamp) ORDER BY lfue_id LIMIT " + std::to_string(PageSize),
            cursor, from);
        tx.commit();
      }
      if (r.empty()) break;
      TLogFilteredUXEventReader reader(r);
      for (const auto& row : r) {
        reader.Read(row, event);
        cursor = event.lfue_ID;
        for (const TConfigLmrSummaryDefinition* d : rolling) {
          const TDateTime time = d->confsum_summary_use_local_time ? event.lfue_Local_Event_Time : event.lfue_Event_Time;
          if (time < FRecalcFrom) continue;
          std::string name;
          const auto added = FLogHandler->SummaryBucketName(names, RollingBucketStub(*d), *d, event, name);
          if (added == TLmrLogDatabaseHandler::TSummaryAddResult::Failed) throw std::runtime_error("bucket name");
          if (added == TLmrLogDatabaseHandler::TSummaryAddResult::Added) FRebuildBuckets.insert(name);
        }
      }
      if (r.size() < PageSize) break;
    }
    FLogHandler->DeleteSummaryBuckets(std::vector<std::string>(FRebuildBuckets.begin(), FRebuildBuckets.end()));
    return true;
  } catch (const std::exception& e) {
    ReportException("DeleteDXRollingSummariesFromDate", e, etError, ": Error: Rollback: ");
    FRebuildBuckets.clear();
    FRecalculating = false;
    return false;
  }
}

bool TCreateLmrRollingSummaryThread::ExecuteLmrRollingtSummaries() {
  try {
    const TDateTime end = NowUTCDateTime();
    std::vector<TLmrSummaryParticipant> participants;
    for (int32_t id : FDefinitions->IDList()) {
      const TConfigLmrSummaryDefinition* d = FDefinitions->Find(id);
      if (!d || !d->confsum_enabled || !IsRolling(*d)) continue;
      UOutputDebugString("ProcessLmrSummaries: ConfigEntry: " + d->confsum_summary_name);
      TLmrSummaryParticipant p;
      p.Definition = d;
      if (FRecalculating) {
        // Rows from the start on are all in rebuilt buckets; older ones only when their bucket is.
        p.Rebuild = true;
        p.RebuildFrom = FRecalcFrom;
        p.RebuildBuckets = &FRebuildBuckets;
      }
      participants.push_back(p);
    }
    TLmrSummaryPass pass(
        *FLogHandler, *FMarks,
        [](const TConfigLmrSummaryDefinition& d, const TLogFilteredUXEvent& event, std::string& stub,
           TDateTime& start, TDateTime& bucketEnd) {
          stub.assign(d.confsum_summary_type).append("|").append(d.confsum_summary_name);
          start = bucketEnd = d.confsum_summary_use_local_time ? event.lfue_Local_Event_Time : event.lfue_Event_Time;
          return true;
        },
        {"TLmrLogDatabaseHandler.ProcessLmrRollingSummaries", "ProcessLmrRollingSummaries: ",
         "ProcessLmrRollingSummaries: Recalc "});
    pass.PageSize = PageSize;
    pass.ShareRows(FRowShare.get(), FRowShareConsumer);
    const bool ok = pass.Run(participants, FRecalculating);
    if (pass.RowsRead() == 0) UOutputDebugString("ProcessLmrRollingSummaries: 0 events read");
    if (!ok) return false;
    FDefinitions->UpdateConfigEntryLastSummaryTimeForRollingSummaries(end);
    if (FRecalculating) {
      FRecalculating = false;
      FRebuildBuckets.clear();
      WriteErrorOrDiagnosticEntry("Completed recalculating and replacing Rolling Summary Data", etWarning, 1);
    }
    return true;
  } catch (const std::exception& e) {
    ReportException("ExecuteLmrRollingtSummaries", e);
    return false;
  }
}

}  // namespace lmr
