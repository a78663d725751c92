#pragma once
// One summarising pass over the events loaded since each definition's lfue_id mark: the rows are
// read page by page in lfue_id order, every row is added to the bucket of each definition it is
// new for, and each page is written as one batch. A definition's mark moves only after the page
// that contains the rows has been written.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "LmrDateConvLib.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrSummaryRowShare.h"

namespace lmr {

struct TConfigLmrSummaryDefinition;
class TLmrSummaryMarks;

struct TLmrSummaryParticipant {
  const TConfigLmrSummaryDefinition* Definition = nullptr;
  // Rows with an event time (local or UTC as the definition says) at or after this one are read
  // again whatever the mark (recalculation).
  bool Rebuild = false;
  TDateTime RebuildFrom = 0;
  // Rows whose bucket (stub + "|" + entity name) is in this set are read again whatever their time
  // or mark, so those buckets are rebuilt from every loaded event (recalculation). With Rebuild the
  // set must hold the bucket of every row from RebuildFrom on.
  const std::unordered_set<std::string>* RebuildBuckets = nullptr;
};

struct TLmrSummaryPassTexts {
  std::string ReadErrorRoutine;  // + ": Error: " + message
  std::string ProgressPrefix;    // + count + " events read", every 100th row
  std::string RecalcPrefix;      // + count + " events read", every 1000th row of a recalculation
};

class TLmrSummaryPass {
public:
  // Bucket of one event for one definition; false skips the event for that definition (the
  // function logs why).
  using TBucketFunction = std::function<bool(const TConfigLmrSummaryDefinition& definition,
                                             const TLogFilteredUXEvent& event, std::string& stub,
                                             TDateTime& bucketStart, TDateTime& bucketEnd)>;

  TLmrSummaryPass(TLmrLogDatabaseHandler& handler, TLmrSummaryMarks& marks, TBucketFunction bucket,
                  TLmrSummaryPassTexts texts);

  // False when a read or a write failed; the marks then stay after the last written page.
  bool Run(const std::vector<TLmrSummaryParticipant>& participants, bool recalculating);
  int64_t RowsRead() const { return FRowsRead; }
  // New rows are taken from and kept in `share` as `consumer` (a pass that reads rows again by
  // time or rebuilds buckets reads on its own).
  void ShareRows(TLmrSummaryRowShare* share, int consumer) {
    FShare = share;
    FConsumer = consumer;
  }

  size_t PageSize = 20000;

private:
  TLmrLogDatabaseHandler& FHandler;
  TLmrSummaryMarks& FMarks;
  TBucketFunction FBucket;
  TLmrSummaryPassTexts FTexts;
  int64_t FRowsRead = 0;
  TLmrSummaryRowShare* FShare = nullptr;
  int FConsumer = 0;
};


}  // namespace lmr
