#include "AlertAndReportWorkers.h"

#include <utility>

#include <pqxx/pqxx>

#include "Clock.h"
#include "ConfigServer.h"
#include "LmrAlertCheckThread.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrReaderRole.h"
#include "LmrRecipientCheckThread.h"
#include "LmrReportWriterThread.h"

namespace lmr {

TLmrCycleWorkerThread::TLmrCycleWorkerThread(const TWorkerContext& context, std::string className,
                                             std::string exceptionRoutine, TMakeCycle makeCycle)
    : TLmrWorkerThread(std::move(className), std::move(exceptionRoutine)),
      FContext(context),
      FMakeCycle(std::move(makeCycle)) {}

TLmrCycleWorkerThread::~TLmrCycleWorkerThread() {
  SetProcessingComplete();
  WaitFor();
  FConns.DisconnectAll();
}

void TLmrCycleWorkerThread::Execute() {
  SetThreadFinished(false);
  CancelOnFinish(&FConns);
  if (!OpenWorkerDatabases(FConns, FContext, ClassName())) return;
  for (;;) {
    bool lost = false;
    {
      // Everything that lives on the connections is made anew after they were opened again.
      TLmrLogDatabaseHandler logHandler(FConns.LogRO, FConns.LogRW);
      TConfigServer serverProps(FConns.ConfigRW.Conn());
      TCycle cycle = FMakeCycle(FConns.ConfigRW.Conn(), logHandler, serverProps, FContext, FConns);
      while (!ProcessingComplete()) {
        cycle();
        if (ProcessingComplete()) break;
        if (!FConns.AllConnected()) {
          lost = true;  // the cycle runs again as soon as the database answers
          break;
        }
        if (WaitOrFinish(10000)) break;
      }
    }
    if (!lost) break;
    if (!ReopenWorkerDatabases(FConns, FContext, ClassName())) return;
  }
  FConns.DisconnectAll();
  SetThreadFinished(true);
}

namespace {
// The second lane: only the checks handed over to it, each with the full time-out.
std::unique_ptr<TLmrWorkerThread> CreateSlowAlertCheckLane(const TWorkerContext& context,
                                                           std::shared_ptr<TSlowAlertChecks> slow) {
  return std::make_unique<TLmrCycleWorkerThread>(
      context, "TLmrAlertCheckThread", "TCreateLmrAlertCheckThread.Execute",
      [slow](pqxx::connection_base& config, TLmrLogDatabaseHandler& log, TConfigServer& props,
             const TWorkerContext& c, TWorkerDBConnections& conns) {
        auto t = std::make_shared<TLmrAlertCheckThread>(config, log, props, *c.Clock,
                                                        TStagingWatch{c.StagingFolder, c.Zone});
        auto reader = std::make_shared<TLogReaderConnection>(*c.Settings, conns.Reader);
        t->SetUserSqlConnection([reader]() -> pqxx::connection_base& { return reader->Conn(); });
        t->SetLane(slow, true);
        return TLmrCycleWorkerThread::TCycle([t, reader] { t->ExecuteLmrAlertCheckRoutine(); });
      });
}
}  // namespace

std::unique_ptr<TLmrWorkerThread> CreateLmrAlertCheckThread(const TWorkerContext& context, int firstLaneTimeoutMs) {
  return std::make_unique<TLmrCycleWorkerThread>(
      context, "TLmrAlertCheckThread", "TCreateLmrAlertCheckThread.Execute",
      [firstLaneTimeoutMs](pqxx::connection_base& config, TLmrLogDatabaseHandler& log, TConfigServer& props,
                           const TWorkerContext& c, TWorkerDBConnections& conns) {
        auto t = std::make_shared<TLmrAlertCheckThread>(config, log, props, *c.Clock,
                                                        TStagingWatch{c.StagingFolder, c.Zone});
        auto reader = std::make_shared<TLogReaderConnection>(*c.Settings, conns.Reader);
        t->SetUserSqlConnection([reader]() -> pqxx::connection_base& { return reader->Conn(); });
        auto slow = std::make_shared<TSlowAlertChecks>();
        t->SetLane(slow, false, firstLaneTimeoutMs);
        // Started when the first check is handed over, again when it ended (its database was gone);
        // stopped with this cycle.
        auto lane = std::make_shared<std::unique_ptr<TLmrWorkerThread>>();
        return TLmrCycleWorkerThread::TCycle([t, reader, slow, lane, c] {
          t->RunOneCycle();
          if (*lane && (*lane)->Ended()) lane->reset();
          if (!*lane && !slow->Empty()) {
            *lane = CreateSlowAlertCheckLane(c, slow);
            (*lane)->Resume();
          }
        });
      });
}

std::unique_ptr<TLmrWorkerThread> CreateLmrReportWriterThread(const TWorkerContext& context) {
  return std::make_unique<TLmrCycleWorkerThread>(
      context, "TLmrReportWriterThread", "TCreateLmrReportWriterThread.Execute",
      [](pqxx::connection_base& config, TLmrLogDatabaseHandler& log, TConfigServer& props, const TWorkerContext& c,
         TWorkerDBConnections& conns) {
        auto t = std::make_shared<TLmrReportWriterThread>(config, log, props, *c.Clock, c.ReportsFolder,
                                                          TStagingWatch{c.StagingFolder, c.Zone});
        auto reader = std::make_shared<TLogReaderConnection>(*c.Settings, conns.Reader);
        t->SetUserSqlConnection([reader]() -> pqxx::connection_base& { return reader->Conn(); });
        return TLmrCycleWorkerThread::TCycle([t, reader] { t->RunOneCycle(); });
      });
}

std::unique_ptr<TLmrWorkerThread> CreateLmrRecipientCheckThread(const TWorkerContext& context) {
  return std::make_unique<TLmrCycleWorkerThread>(
      context, "TLmrRecipientCheckThread", "TCreateLmrRecipientCheckThread.Execute",
      [](pqxx::connection_base& config, TLmrLogDatabaseHandler& log, TConfigServer& props, const TWorkerContext& c,
         TWorkerDBConnections&) {
        auto t = std::make_shared<TLmrRecipientCheckThread>(config, log, props, *c.Clock);
        return TLmrCycleWorkerThread::TCycle([t] { t->RunOneCycle(); });
      });
}

}  // namespace lmr
