#include "CreateLmrPeriodicSummaryThread.h"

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

namespace lmr {

bool PeriodicSummaryBucket(const std::string& unit, TDateTime time, TDateTime& start, TDateTime& end) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(time, y, mo, d, h, mi, s, ms);
  if (text::SameText(unit, "month")) {
    start = EncodeDateTime(y, mo, 1);
    end = mo == 12 ? EncodeDateTime(y + 1, 1, 1) : EncodeDateTime(y, mo + 1, 1);
  } else if (text::SameText(unit, "day")) {
    start = EncodeDateTime(y, mo, d);
    end = start + 1;
  } else if (text::SameText(unit, "hour")) {
    start = EncodeDateTime(y, mo, d, h);
    end = ConvEpochTimeMilliToUTCDateTime(DateTimeToEpochMilli(start) + 3600000);
  } else {
    return false;
  }
  return true;
}

namespace {
bool IsPeriodic(const std::string& type) { return text::SameText(type, "Periodic"); }
}  // namespace

namespace {
const TLmrSummaryWorkerThread::TCycleNames kNames{"DBServiceRecalcPeriodicSummariesStartDate",
                                                  "DBServiceRecalcPeriodicSummaries",
                                                  "DBServicePeriodicSummariesLoopDelay", "Execute"};
}  // namespace

TCreateLmrPeriodicSummaryThread::TCreateLmrPeriodicSummaryThread(const TWorkerContext& context)
    : TLmrSummaryWorkerThread("TCreateLmrPeriodicSummaryThread", context, kNames) {}

TCreateLmrPeriodicSummaryThread::TCreateLmrPeriodicSummaryThread(TLmrDBConnection& configRW, TLmrDBConnection& logRO,
                                                                 TLmrDBConnection& logRW)
    : TLmrSummaryWorkerThread("TCreateLmrPeriodicSummaryThread", configRW, logRO, logRW, kNames) {}

TCreateLmrPeriodicSummaryThread::~TCreateLmrPeriodicSummaryThread() {
  SetProcessingComplete();
  WaitFor();
}

bool TCreateLmrPeriodicSummaryThread::InitialiseRecalcAndReplaceUXPeriodicSummariesData(TDateTime startDate) {
  FRecalculating = true;
  if (startDate <= 0) startDate = NowUTCDateTime();
  WriteErrorOrDiagnosticEntry("Starting recalculating and replacing UX Periodic Summary Data from: " +
                                  configvalue::FormatDateTimeText(startDate),
                              etWarning, 1);
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(startDate, y, mo, d, h, mi, s, ms);
  FRecalcFrom = EncodeDateTime(y, mo, d, h);
  FRebuildFrom.clear();
  FDefinitions->LoadFromDBTable();
  try {
    pqxx::work tx(FLogHandler->FLmrLogDBConnRW.Conn());
    const std::string from = configvalue::DateTimeToTimestampText(FRecalcFrom);
    tx.exec_params(
        "DELETE FROM summary_dex_metrics WHERE lower(sument_summary_type) = 'periodic' AND "
        "sument_time_period_start >= $1::timestamp",
        from);
    // A day or month bucket that holds the start is rebuilt whole.
    for (int32_t id : FDefinitions->IDList()) {
      const TConfigLmrSummaryDefinition* def = FDefinitions->Find(id);
      if (!IsPeriodic(def->confsum_summary_type)) continue;
      TDateTime start = FRecalcFrom, end = 0;
      if (!PeriodicSummaryBucket(def->confsum_summary_frequency_unit, FRecalcFrom, start, end)) start = FRecalcFrom;
      FRebuildFrom[id] = start;
      if (start == FRecalcFrom) continue;
      const std::string prefix = def->confsum_summary_type + "|" + def->confsum_summary_name + "|";
      tx.exec_params(
          "DELETE FROM summary_dex_metrics WHERE left(sument_bucket_name, length($1)) = $1 AND "
          "sument_time_period_start >= $2::timestamp",
          prefix, configvalue::DateTimeToTimestampText(start));
    }
    tx.commit();
  } catch (const std::exception& e) {
    ReportException("DeleteUXPeriodicSummariesFromDate", e, etError, ": Error: Rollback: ");
    FRecalculating = false;
    return false;
  }
  for (int32_t id : FDefinitions->IDList()) {
    TConfigLmrSummaryDefinition* def = FDefinitions->Find(id);
    def->confsum_summary_count = 0;
    if (IsPeriodic(def->confsum_summary_type))
      FDefinitions->UpdateConfigEntryLastSummaryTimeForPeriodicSummaries(*def, FRecalcFrom);
  }
  return true;
}

bool TCreateLmrPeriodicSummaryThread::ExecuteLmrPeriodicSummaries() {
  try {
    // Definitions added or changed since the last cycle take part.
    if (!FRecalculating) FDefinitions->LoadFromDBTable();
    const TDateTime end = NowUTCDateTime();
    std::vector<TLmrSummaryParticipant> participants;
    for (int32_t id : FDefinitions->IDList()) {
      TConfigLmrSummaryDefinition* d = FDefinitions->Find(id);
      if (!d || !d->confsum_enabled || !IsPeriodic(d->confsum_summary_type)) continue;
      if (text::Trim(d->confsum_summary_frequency_unit).empty()) {
        WriteErrorOrDiagnosticEntry(
            "ConfigLmrSummaryDefinition Definition. Config Error: Invalid Frequency Unit Entry Name: " +
                d->confsum_summary_description + " Entry No: " + std::to_string(d->confsum_id),
            etWarning, 1);
        continue;
      }
      if (end > d->confsum_summary_period_end) {
        FDefinitions->UpdateConfigEntryEnabledFlag(*d, false);
        continue;
      }
      UOutputDebugString("ProcessLmrPeriodicSummaries: ConfigEntry: " + d->confsum_summary_name);
      auto rebuild = FRebuildFrom.find(id);
      participants.push_back({d, FRecalculating, rebuild != FRebuildFrom.end() ? rebuild->second : FRecalcFrom});
    }
    // The last bucket of each definition: events mostly arrive in time order.
    struct TLastBucket {
      int64_t StartMs = 0, EndMs = 0;  // compared in milliseconds, as the bucket bounds are whole hours
      TDateTime Start = 0, End = 0;
      std::string Stub;
    };
    std::map<int32_t, TLastBucket> last;
    TLmrSummaryPass pass(
        *FLogHandler, *FMarks,
        [&last](const TConfigLmrSummaryDefinition& d, const TLogFilteredUXEvent& event, std::string& stub,
                TDateTime& start, TDateTime& bucketEnd) {
          const TDateTime time = d.confsum_summary_use_local_time ? event.lfue_Local_Event_Time : event.lfue_Event_Time;
          TLastBucket& cached = last[d.confsum_id];
          const int64_t timeMs = DateTimeToEpochMilli(time);
          if (timeMs >= cached.StartMs && timeMs < cached.EndMs) {
            start = cached.Start;
            bucketEnd = cached.End;
            stub = cached.Stub;
            return true;
          }
          if (!PeriodicSummaryBucket(d.confsum_summary_frequency_unit, time, start, bucketEnd)) {
            WriteErrorOrDiagnosticEntry(
                "ExecuteLmrPeriodicSummaries Error: Unrecognised time frequency unit: " + d.confsum_summary_frequency_unit,
                etError, 1);
            return false;
          }
          stub = d.confsum_summary_type + "|" + d.confsum_summary_name + "|" + DateTimeToStampString(start) + "|" +
                 DateTimeToStampString(bucketEnd);
          cached = {DateTimeToEpochMilli(start), DateTimeToEpochMilli(bucketEnd), start, bucketEnd, stub};
          return true;
        },
        {"ProcessLmrPeriodicSummaries", "ProcessLmrPeriodicSummaries: ", "ProcessLmrPeriodicSummaries:  Recalc "});
    pass.PageSize = PageSize;
    pass.ShareRows(FRowShare.get(), FRowShareConsumer);
    const bool ok = pass.Run(participants, FRecalculating);
    UOutputDebugString(pass.RowsRead() == 0
                           ? std::string("ProcessLmrPeriodicSummaries: 0 events selected")
                           : "ProcessLmrPeriodicSummaries: " + std::to_string(pass.RowsRead()) + " events selected");
    if (!ok) return false;
    for (const auto& p : participants) {
      TConfigLmrSummaryDefinition* d = FDefinitions->Find(p.Definition->confsum_id);
      d->confsum_summary_count += 1;
      FDefinitions->UpdateConfigEntryLastSummaryTimeForPeriodicSummaries(*d, end);
    }
    if (FRecalculating) {
      FRecalculating = false;
      FRebuildFrom.clear();
      WriteErrorOrDiagnosticEntry("Completed recalculating and replacing UX Periodic Summary Data", etWarning, 1);
    }
    return true;
  } catch (const std::exception& e) {
    ReportException("Execute", e);
    return false;
  }
}

}  // namespace lmr
