#pragma once
// Rolling summaries: every enabled rolling definition gets each newly loaded event added to the
// bucket of its entity, one cycle every loop delay.
#include <cstdint>
#include <memory>

#include "LmrDateConvLib.h"
#include "LmrWorkerThread.h"

namespace lmr {

class TLmrLogDatabaseHandler;
class TConfigServer;
class TConfigLmrSummaryDefinitions;
class TLmrSummaryMarks;

class TCreateLmrRollingSummaryThread : public TLmrWorkerThread {
public:
  // As the service starts it: Execute opens the thread's own connections.
  explicit TCreateLmrRollingSummaryThread(const TWorkerContext& context);
  // Open connections, kept and not owned; the property table and definitions are loaded here.
  TCreateLmrRollingSummaryThread(TLmrDBConnection& configRW, TLmrDBConnection& logRO, TLmrDBConnection& logRW);
  ~TCreateLmrRollingSummaryThread() override;

  // One cycle: the recalculation request read afresh, its set-up, then the summarising.
  void RunCycle();
  // Seconds to wait after a cycle (10 when not positive).
  int LoopDelaySeconds() const { return FLoopDelay; }

  // Deletes the rolling rows from the start's hour on; false when that failed.
  bool InitialiseRecalcAndReplaceRollingSummariesData(TDateTime startDate);
  // True when every new event was read and written.
  bool ExecuteLmrRollingtSummaries();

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
};

}  // namespace lmr
