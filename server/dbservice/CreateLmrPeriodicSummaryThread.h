#pragma once
// Periodic summaries: every enabled periodic definition gets each newly loaded event added to the
// calendar bucket (month, day or hour) of the event's own time, one cycle every loop delay.
#include <cstdint>
#include <map>
#include <string>

#include "LmrDateConvLib.h"
#include "LmrSummaryWorkerThread.h"

namespace lmr {

// Bucket of an event time for a unit ("month", "day" or "hour", any case); false for another unit.
bool PeriodicSummaryBucket(const std::string& unit, TDateTime time, TDateTime& start, TDateTime& end);

class TCreateLmrPeriodicSummaryThread : public TLmrSummaryWorkerThread {
public:
  // As the service starts it: Execute opens the thread's own connections.
  explicit TCreateLmrPeriodicSummaryThread(const TWorkerContext& context);
  // Open connections, kept and not owned; the property table is loaded here.
  TCreateLmrPeriodicSummaryThread(TLmrDBConnection& configRW, TLmrDBConnection& logRO, TLmrDBConnection& logRW);
  ~TCreateLmrPeriodicSummaryThread() override;

  // Deletes the periodic buckets from the start's hour on (per definition from the start of
  // the bucket holding it); false when that failed.
  bool InitialiseRecalcAndReplaceUXPeriodicSummariesData(TDateTime startDate);
  // True when every new event was read and written.
  bool ExecuteLmrPeriodicSummaries();

protected:
  bool InitialiseRecalc(TDateTime startDate) override { return InitialiseRecalcAndReplaceUXPeriodicSummariesData(startDate); }
  bool ExecuteSummaries() override { return ExecuteLmrPeriodicSummaries(); }

private:
  std::map<int32_t, TDateTime> FRebuildFrom;  // per definition, during a recalculation
};

}  // namespace lmr
