#include "CreateLmrRollingSummaryThread.h"

#include <stdexcept>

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
  // A rolling row holds one entity from its first event on: every row that holds an event from
  // the start on is rebuilt whole from the start.
  try {
    pqxx::work tx(FLogHandler->FLmrLogDBConnRW.Conn());
    tx.exec_params(
        "DELETE FROM summary_dex_metrics WHERE lower(sument_summary_type) = 'rolling' AND "
        "(sument_time_period_start >= $1::timestamp OR sument_time_period_end >= $1::timestamp)",
        configvalue::DateTimeToTimestampText(FRecalcFrom));
    tx.commit();
    return true;
  } catch (const std::exception& e) {
    ReportException("DeleteDXRollingSummariesFromDate", e, etError, ": Error: Rollback: ");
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
      if (!d || !d->confsum_enabled || !text::SameText(d->confsum_summary_type, "Rolling")) continue;
      UOutputDebugString("ProcessLmrSummaries: ConfigEntry: " + d->confsum_summary_name);
      participants.push_back({d, FRecalculating, FRecalcFrom});
    }
    TLmrSummaryPass pass(
        *FLogHandler, *FMarks,
        [](const TConfigLmrSummaryDefinition& d, const TLogFilteredUXEvent& event, std::string& stub,
           TDateTime& start, TDateTime& bucketEnd) {
          stub = d.confsum_summary_type + "|" + d.confsum_summary_name;
          start = bucketEnd = d.confsum_summary_use_local_time ? event.lfue_Local_Event_Time : event.lfue_Event_Time;
          return true;
        },
        {"TLmrLogDatabaseHandler.ProcessLmrRollingSummaries", "ProcessLmrRollingSummaries: ",
         "ProcessLmrRollingSummaries: Recalc "});
    pass.PageSize = PageSize;
    const bool ok = pass.Run(participants, FRecalculating);
    if (pass.RowsRead() == 0) UOutputDebugString("ProcessLmrRollingSummaries: 0 events read");
    if (!ok) return false;
    FDefinitions->UpdateConfigEntryLastSummaryTimeForRollingSummaries(end);
    if (FRecalculating) {
      FRecalculating = false;
      WriteErrorOrDiagnosticEntry("Completed recalculating and replacing Rolling Summary Data", etWarning, 1);
    }
    return true;
  } catch (const std::exception& e) {
    ReportException("ExecuteLmrRollingtSummaries", e);
    return false;
  }
}

}  // namespace lmr
