#include "LmrSummaryWorkerThread.h"

#include <stdexcept>

#include "ConfigLmrSummaryDefinitions.h"
#include "ConfigServer.h"
#include "Debug.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrSummaryMarks.h"
#include "LmrSummaryRowShare.h"

namespace lmr {

TLmrSummaryWorkerThread::TLmrSummaryWorkerThread(const std::string& className, const TWorkerContext& context,
                                                 TCycleNames names)
    : TLmrWorkerThread(className), FClassName(className), FNames(std::move(names)), FContext(context) {}

TLmrSummaryWorkerThread::TLmrSummaryWorkerThread(const std::string& className, TLmrDBConnection& configRW,
                                                 TLmrDBConnection& logRO, TLmrDBConnection& logRW, TCycleNames names)
    : TLmrWorkerThread(className), FClassName(className), FNames(std::move(names)) {
  Attach(configRW, logRO, logRW);
}

TLmrSummaryWorkerThread::~TLmrSummaryWorkerThread() {
  if (FRowShare) FRowShare->Leave(FRowShareConsumer);
}

void TLmrSummaryWorkerThread::ShareRows(std::shared_ptr<TLmrSummaryRowShare> share, int consumer) {
  FRowShare = std::move(share);
  FRowShareConsumer = consumer;
}

void TLmrSummaryWorkerThread::Attach(TLmrDBConnection& configRW, TLmrDBConnection& logRO, TLmrDBConnection& logRW) {
  FLogHandler = std::make_unique<TLmrLogDatabaseHandler>(logRO, logRW);
  FConfigServer = std::make_unique<TConfigServer>(configRW.Conn());
  FDefinitions = std::make_unique<TConfigLmrSummaryDefinitions>(configRW.Conn(), logRO.Conn());
  FMarks = std::make_unique<TLmrSummaryMarks>(logRW.Conn(), &configRW.Conn());
  FMarks->Load();
}

void TLmrSummaryWorkerThread::Detach() {
  FMarks.reset();
  FDefinitions.reset();
  FConfigServer.reset();
  FLogHandler.reset();
}

void TLmrSummaryWorkerThread::Execute() {
  SetThreadFinished(false);
  CancelOnFinish(&FConns);
  if (!OpenWorkerDatabases(FConns, FContext, FClassName)) return;
  Attach(FConns.ConfigRW, FConns.LogRO, FConns.LogRW);
  while (!ProcessingComplete()) {
    RunCycle();
    if (ProcessingComplete()) break;
    if (!FConns.AllConnected()) {
      // The cycle runs again as soon as the database answers.
      Detach();
      if (!ReopenWorkerDatabases(FConns, FContext, FClassName)) return;
      Attach(FConns.ConfigRW, FConns.LogRO, FConns.LogRW);
      continue;
    }
    if (WaitOrFinish(static_cast<int64_t>(FLoopDelay) * 1000)) break;
  }
  Detach();
  FConns.DisconnectAll();
  SetThreadFinished(true);
}

void TLmrSummaryWorkerThread::RunCycle() {
  bool recalc = false;
  TDateTime startDate = 0;
  try {
    // The date is written before the flag, so it is there once the flag is seen.
    recalc = FConfigServer->GetPropertyAsBooleanFromDB(FNames.RecalcProperty, false);
    if (recalc) startDate = FConfigServer->GetPropertyAsDateTimeFromDB(FNames.RecalcStartDateProperty, 0);
  } catch (const std::exception& e) {
    ReportException(FNames.Routine, e);
    return;
  }
  FLoopDelay = FConfigServer->GetPropertyAsInteger(FNames.LoopDelayProperty, 10);
  if (FLoopDelay <= 0) FLoopDelay = 10;
  if (recalc && !InitialiseRecalc(startDate)) return;  // asked again next cycle
  if (!ExecuteSummaries() || !recalc) return;
  try {
    FConfigServer->SetPropertyAsBoolean(FNames.RecalcProperty, false);
  } catch (const std::exception& e) {
    ReportException(FNames.Routine, e);
  }
}

}  // namespace lmr
