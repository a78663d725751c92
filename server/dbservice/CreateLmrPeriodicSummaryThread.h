#pragma once
// Periodic summaries: every enabled periodic definition gets each newly loaded event added to the
// calendar bucket (month, day or hour) of the event's own time, one cycle every loop delay.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "LmrDateConvLib.h"
#include "LmrWorkerThread.h"

namespace lmr {

class TLmrLogDatabaseHandler;
class TConfigServer;
class TConfigLmrSummaryDefinitions;
class TLmrSummaryMarks;

// Bucket of an event time for a unit ("month", "day" or "hour", any case); false for another unit.
bool PeriodicSummaryBucket(const std::string& unit, TDateTime time, TDateTime& start, TDateTime& end);

class TCreateLmrPeriodicSummaryThread : public TLmrWorkerThread {
public:
  // As the service starts it: Execute opens the thread's own connections.
  explicit TCreateLmrPeriodicSummaryThread(const TWorkerContext& context);
  // Open connections, kept and not owned; the property table is loaded here.
  TCreateLmrPeriodicSummaryThread(TLmrDBConnection& configRW, TLmrDBConnection& logRO, TLmrDBConnection& logRW);
  ~TCreateLmrPeriodicSummaryThread() override;

  // One cycle: the recalculation request read afresh, its set-up, then the summarising.
  void RunCycle();
  int LoopDelaySeconds() const { return FLoopDelay; }

  // Deletes the periodic buckets from the start's hour on (per definition from the start of
  // the bucket holding it); false when that failed.
  bool InitialiseRecalcAndReplaceUXPeriodicSummariesData(TDateTime startDate);
  // True when every new event was read and written.
  bool ExecuteLmrPeriodicSummaries();

  size_t PageSize = 20000;

protected:
  void Execute() override;

private:
  void Attach(TLmrDBConnection& configRW, TLmrDBConnection& logRO, TLmrDBConnection& logRW);

  TWorkerContext FContext;
  TWorkerDBConnections FConns;
  std::unique_ptr<TLmrLogDatabaseHandler> FLogHandler;
  std::unique_ptr<TConfigServer> FConfigServer;
  std::unique_ptr<TConfigLmrSummaryDefinitions> FDefinitions;
  std::unique_ptr<TLmrSummaryMarks> FMarks;
  int FLoopDelay = 10;
  bool FRecalculating = false;
  TDateTime FRecalcFrom = 0;
  std::map<int32_t, TDateTime> FRebuildFrom;  // per definition, during a recalculation
};

}  // namespace lmr
