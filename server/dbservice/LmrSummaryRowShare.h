#pragma once
// Newly loaded rows of view_dex_events, read and converted by one summary thread and kept for the
// other, so that the rolling and the periodic pass read and convert each new row once.
//
// What is kept is a run of spans without gaps: a span (After, UpTo] holds every row whose lfue_id
// lies in it, in lfue_id order, as the reading thread found them (rows are loaded in lfue_id order
// by one loader, so none turns up below a span later). Each taking part names itself
// (a consumer number) with the lfue_id it has passed; spans every consumer has passed are dropped,
// and the oldest ones when more than MaxRows rows are kept (that consumer then reads them itself).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "LogFilteredUXEvent.h"

namespace lmr {

class TLmrSummaryRowShare {
public:
  using TRows = std::shared_ptr<const std::vector<TLogFilteredUXEvent>>;

  explicit TLmrSummaryRowShare(size_t maxRows = 40000) : FMaxRows(maxRows) {}

  // The consumer takes part from the row after `passed` on.
  void Join(int consumer, int64_t passed);
  // The consumer no longer takes part (its rows are not kept for it).
  void Leave(int consumer);
  // The consumer has summarised every row up to `passed`.
  void Passed(int consumer, int64_t passed);

  // Appends to `out` the kept rows after `after` up to `upTo`, at most `limit`, and to `hold` the
  // spans they belong to (kept alive while the caller uses them). Returns the lfue_id up to which
  // every row is in `out` (`after` when nothing is kept there).
  int64_t Take(int64_t after, int64_t upTo, size_t limit, std::vector<const TLogFilteredUXEvent*>& out,
               std::vector<TRows>& hold) const;
  // Keeps rows read from the database: every row with After < lfue_id <= UpTo, in order.
  void Keep(int64_t after, int64_t upTo, TRows rows);

  // A page buffer to read rows into: one no one holds any more (its records keep their texts'
  // memory, so reading into it again allocates little), or a new one. Up to two are kept for that.
  std::shared_ptr<std::vector<TLogFilteredUXEvent>> Buffer();

  size_t KeptRows() const;
  int64_t TakenRows() const;  // rows handed out by Take so far

private:
  struct TSpan {
    int64_t After = 0, UpTo = 0;
    TRows Rows;
  };
  void TrimLocked();

  mutable std::mutex FLock;
  std::deque<TSpan> FSpans;
  std::map<int, int64_t> FConsumers;  // consumer -> lfue_id passed
  size_t FRows = 0;
  size_t FMaxRows;
  mutable int64_t FTaken = 0;
  std::vector<std::shared_ptr<std::vector<TLogFilteredUXEvent>>> FBuffers;
};

}  // namespace lmr
