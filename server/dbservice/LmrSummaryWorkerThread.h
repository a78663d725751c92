#pragma once
// What the rolling and periodic summary threads share: their connections, property table,
// definitions and marks, the cycle loop and the recalculation request handling around a cycle.
#include <cstdint>
#include <memory>
#include <string>

#include "LmrDateConvLib.h"
#include "LmrWorkerThread.h"

namespace lmr {

class TLmrLogDatabaseHandler;
class TConfigServer;
class TConfigLmrSummaryDefinitions;
class TLmrSummaryMarks;
class TLmrSummaryRowShare;

class TLmrSummaryWorkerThread : public TLmrWorkerThread {
public:
  // Server properties and the routine named in this thread's error entries.
  struct TCycleNames {
    std::string RecalcStartDateProperty;  // "DBService...RecalcStartDate"
    std::string RecalcProperty;           // the recalculation request flag
    std::string LoopDelayProperty;        // seconds between cycles
    std::string Routine;                  // + " Error: " in the entries
  };

  // One cycle: the recalculation request read afresh, its set-up, then the summarising; the
  // request is cleared only once the rebuild is complete, so a failed one is run again.
  void RunCycle();
  // Seconds to wait after a cycle (10 when not positive).
  int LoopDelaySeconds() const { return FLoopDelay; }

  // New rows read by this thread are kept in `share` for the other summary thread, and rows it
  // read are taken from there; `consumer` tells the threads apart.
  void ShareRows(std::shared_ptr<TLmrSummaryRowShare> share, int consumer);

  size_t PageSize = 20000;

protected:
  // As the service starts it: Execute opens the thread's own connections.
  TLmrSummaryWorkerThread(const std::string& className, const TWorkerContext& context, TCycleNames names);
  // Open connections, kept and not owned; the property table and definitions are loaded here.
  TLmrSummaryWorkerThread(const std::string& className, TLmrDBConnection& configRW, TLmrDBConnection& logRO,
                          TLmrDBConnection& logRW, TCycleNames names);
  ~TLmrSummaryWorkerThread() override;

  void Execute() override;
  // The recalculation set-up (false when it failed: asked again next cycle) and the summarising
  // (true when every new event was read and written).
  virtual bool InitialiseRecalc(TDateTime startDate) = 0;
  virtual bool ExecuteSummaries() = 0;

  std::unique_ptr<TLmrLogDatabaseHandler> FLogHandler;
  std::unique_ptr<TConfigServer> FConfigServer;
  std::unique_ptr<TConfigLmrSummaryDefinitions> FDefinitions;
  std::unique_ptr<TLmrSummaryMarks> FMarks;
  bool FRecalculating = false;
  TDateTime FRecalcFrom = 0;
  std::shared_ptr<TLmrSummaryRowShare> FRowShare;
  int FRowShareConsumer = 0;

private:
  void Attach(TLmrDBConnection& configRW, TLmrDBConnection& logRO, TLmrDBConnection& logRW);
  void Detach();

  std::string FClassName;
  TCycleNames FNames;
  TWorkerContext FContext;
  TWorkerDBConnections FConns;
  int FLoopDelay = 10;
};

}  // namespace lmr
