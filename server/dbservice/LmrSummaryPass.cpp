#include "LmrSummaryPass.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <pqxx/pqxx>

#include "ConfigLmrSummaryDefinitions.h"
#include "ConfigValueConv.h"
#include "Debug.h"
#include "LmrDBConnection.h"
#include "LmrSummaryMarks.h"

namespace lmr {

TLmrSummaryPass::TLmrSummaryPass(TLmrLogDatabaseHandler& handler, TLmrSummaryMarks& marks, TBucketFunction bucket,
                                 TLmrSummaryPassTexts texts)
    : FHandler(handler), FMarks(marks), FBucket(std::move(bucket)), FTexts(std::move(texts)) {}

bool TLmrSummaryPass::Run(const std::vector<TLmrSummaryParticipant>& participants, bool recalculating) {
  FRowsRead = 0;
  if (participants.empty()) {
    if (FShare) FShare->Leave(FConsumer);
    return true;
  }
  // Without the stored marks a definition would look new and skip rows.
  if (!FMarks.Loaded() && !FMarks.Load()) return false;
  try {
    pqxx::connection& conn = FHandler.FLmrLogDBConnRO.Conn();
    // Rows loaded after this point are left for the next pass.
    int64_t top = 0;
    {
      pqxx::read_transaction tx(conn);
      pqxx::result r = tx.exec("SELECT coalesce(max(lfue_id), 0) FROM log_dex_events");
      tx.commit();
      top = r[0][0].as<int64_t>();
    }
    // A definition seen for the first time takes the loaded rows newer than its last summary time
    // (none when that was never set) and every row loaded from now on.
    std::vector<TLmrSummaryMarks::TMark> marks;
    int64_t lowest = top;      // rows above this are read whatever their time
    int64_t plainLowest = top;  // rows above this are new for some participant whatever their time
    bool byTime = false;
    bool wholeTable = false;  // a bucket is rebuilt from all of its rows
    TDateTime fromTime = 0;
    const auto takeTime = [&](TDateTime t) {
      fromTime = byTime ? std::min(fromTime, t) : t;
      byTime = true;
    };
    for (const auto& p : participants) {
      const TConfigLmrSummaryDefinition& d = *p.Definition;
      const int64_t id = d.confsum_id;
      if (!FMarks.Has(id)) {
        if (d.confsum_summary_last_summary_time > 0)
          FMarks.StartFirstPass(id, top, d.confsum_summary_last_summary_time);
        else
          FMarks.Set(id, top);
      }
      marks.push_back(FMarks.GetMark(id));
      const auto& m = marks.back();
      if (p.Rebuild) {
        takeTime(p.RebuildFrom);
        lowest = 0;
      }
      if (p.RebuildBuckets) {
        wholeTable = true;
        lowest = 0;
      }
      if (m.InFirstPass()) takeTime(m.FirstAfter);
      lowest = std::min(lowest, m.LastID);
      plainLowest = std::min(plainLowest, m.InFirstPass() ? m.FirstUpTo : m.LastID);
    }
    FMarks.Flush();

    // Only the plain run over new rows is shared: a run by time or over whole buckets reads on its own.
    TLmrSummaryRowShare* share = byTime || wholeTable ? nullptr : FShare;
    if (FShare) {
      if (share)
        FShare->Join(FConsumer, lowest);
      else
        FShare->Leave(FConsumer);
    }
    int64_t cursor = lowest;
    std::vector<const TLogFilteredUXEvent*> rows;  // the page
    std::vector<TLmrSummaryRowShare::TRows> held;  // what the page's rows belong to
    std::vector<std::shared_ptr<std::vector<TLogFilteredUXEvent>>> buffers;  // pages read in this run
    std::string stub;
    for (;;) {
      rows.clear();
      held.clear();
      // The first PageSize rows after the cursor: those already read by the other pass, then the rest.
      int64_t covered = share ? share->Take(cursor, top, PageSize, rows, held) : cursor;
      if (rows.size() < PageSize && covered < top) {
        const size_t limit = PageSize - rows.size();
        pqxx::result r;
        {
          pqxx::read_transaction tx(conn);
          // Only the columns buckets are made from: the records' other fields stay empty.
          if (byTime && !wholeTable)
            r = tx.exec_params(
                "SELECT " + TLmrLogDatabaseHandler::SummaryEventColumns() +
                    " FROM view_dex_events WHERE lfue_id > $1 AND lfue_id <= $2 AND (lfue_id > $3 OR "
                "lfue_event_time >= $4::timestamp OR lfue_local_event_time >= $4::timestamp) ORDER BY lfue_id "
                "LIMIT $5",
                covered, top, plainLowest, configvalue::DateTimeToTimestampText(fromTime), limit);
          else
            r = tx.exec_params(
                "SELECT " + TLmrLogDatabaseHandler::SummaryEventColumns() +
                    " FROM view_dex_events WHERE lfue_id > $1 AND lfue_id <= $2 ORDER BY lfue_id LIMIT $3",
                covered, top, limit);
          tx.commit();
        }
        // A page buffer no one else holds any more is read into again (its records keep their texts'
        // memory); a new one otherwise.
        std::shared_ptr<std::vector<TLogFilteredUXEvent>> read;
        if (FShare) {
          read = FShare->Buffer();
        } else {
          for (const auto& b : buffers)
            if (b.use_count() == 1) {
              read = b;
              break;
            }
          if (!read) read = buffers.emplace_back(std::make_shared<std::vector<TLogFilteredUXEvent>>());
        }
        read->resize(r.size());
        if (!r.empty()) {
          TLogFilteredUXEventReader reader(r);
          for (size_t i = 0; i < r.size(); ++i) reader.Read(r[static_cast<pqxx::result::size_type>(i)], (*read)[i]);
        }
        const int64_t after = covered;
        covered = r.size() == limit ? read->back().lfue_ID : top;
        for (const auto& e : *read) rows.push_back(&e);
        held.push_back(read);
        if (share) share->Keep(after, covered, read);
      }
      if (rows.empty()) break;

      TLmrSummaryBatch batch;
      for (const TLogFilteredUXEvent* row : rows) {
        const TLogFilteredUXEvent& event = *row;
        ++FRowsRead;
        if (FRowsRead % 100 == 0) UOutputDebugString(FTexts.ProgressPrefix + std::to_string(FRowsRead) + " events read");
        if (recalculating && FRowsRead % 1000 == 0)
          WriteErrorOrDiagnosticEntry(FTexts.RecalcPrefix + std::to_string(FRowsRead) + " events read", etInformation, 1);
        for (size_t p = 0; p < participants.size(); ++p) {
          const TConfigLmrSummaryDefinition& d = *participants[p].Definition;
          const TDateTime time = d.confsum_summary_use_local_time ? event.lfue_Local_Event_Time : event.lfue_Event_Time;
          const auto& m = marks[p];
          const bool isNew = event.lfue_ID > m.LastID && (event.lfue_ID > m.FirstUpTo || time > m.FirstAfter);
          const bool again = participants[p].Rebuild && time >= participants[p].RebuildFrom;
          const auto* rebuild = participants[p].RebuildBuckets;
          if (!isNew && !again && !rebuild) continue;
          TDateTime start = 0, end = 0;
          if (!FBucket(d, event, stub, start, end)) continue;
          if (!isNew && !again) {
            std::string name;
            const auto r = FHandler.SummaryBucketName(batch, stub, d, event, name);
            if (r == TLmrLogDatabaseHandler::TSummaryAddResult::Failed) return false;  // logged
            if (r != TLmrLogDatabaseHandler::TSummaryAddResult::Added || !rebuild->count(name)) continue;
          }
          if (FHandler.AddEventToSummaryBatch(batch, stub, d, event, end, start) ==
              TLmrLogDatabaseHandler::TSummaryAddResult::Failed)
            return false;  // logged; nothing of this page is written
        }
      }
      cursor = rows.back()->lfue_ID;
      // The page and the marks it moves are committed together.
      TLmrSummaryMarks::TMarkList moved;
      for (size_t p = 0; p < participants.size(); ++p) {
        const int64_t id = participants[p].Definition->confsum_id;
        moved.emplace_back(id, FMarks.Moved(id, std::max(marks[p].LastID, cursor)));
      }
      if (!FHandler.ApplySummaryBatch(batch, [&moved](pqxx::transaction_base& tx) { TLmrSummaryMarks::Write(tx, moved); }))
        return false;  // logged by the handler; neither the page nor the marks were written
      FMarks.Stored(moved);
      for (size_t p = 0; p < participants.size(); ++p) marks[p].LastID = std::max(marks[p].LastID, cursor);
      if (share) share->Passed(FConsumer, cursor);
      if (rows.size() < PageSize) break;
    }
    for (size_t p = 0; p < participants.size(); ++p)
      FMarks.Set(participants[p].Definition->confsum_id, std::max(marks[p].LastID, top));
    FMarks.Flush();
    if (share) share->Passed(FConsumer, top);
    return true;
  } catch (const std::exception& e) {
    ReportException(FTexts.ReadErrorRoutine, e, etError, ": Error: ");
    return false;
  }
}

}  // namespace lmr
