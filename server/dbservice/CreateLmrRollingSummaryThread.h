#pragma once
// Rolling summaries: every enabled rolling definition gets each newly loaded event added to the
// bucket of its entity. The loop around RunCycle belongs to the service host.
#include <cstdint>
#include <memory>

#include "LmrDateConvLib.h"

namespace lmr {

class TLmrDBConnection;
class TLmrLogDatabaseHandler;
class TConfigServer;
class TConfigLmrSummaryDefinitions;
class TLmrSummaryMarks;

class TCreateLmrRollingSummaryThread {
public:
  // Open connections, kept and not owned; the property table and definitions are loaded here.
  TCreateLmrRollingSummaryThread(TLmrDBConnection& configRW, TLmrDBConnection& logRO, TLmrDBConnection& logRW);
  ~TCreateLmrRollingSummaryThread();

  // One cycle: the recalculation request read afresh, its set-up, then the summarising.
  void RunCycle();
  // Seconds to wait after a cycle (10 when not positive).
  int LoopDelaySeconds() const { return FLoopDelay; }

  // Deletes the rolling rows from the start's hour on; false when that failed.
  bool InitialiseRecalcAndReplaceRollingSummariesData(TDateTime startDate);
  // True when every new event was read and written.
  bool ExecuteLmrRollingtSummaries();

  size_t PageSize = 20000;

private:
  TLmrDBConnection& FConfigRW;
  std::unique_ptr<TLmrLogDatabaseHandler> FLogHandler;
  std::unique_ptr<TConfigServer> FConfigServer;
  std::unique_ptr<TConfigLmrSummaryDefinitions> FDefinitions;
  std::unique_ptr<TLmrSummaryMarks> FMarks;
  int FLoopDelay = 10;
  bool FRecalculating = false;
  TDateTime FRecalcFrom = 0;
};

}  // namespace lmr
