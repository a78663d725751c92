#pragma once
// The alert-check, report-writer and report e-mail threads of the maintenance loop.
#include <functional>
#include <memory>
#include <string>

#include "LmrAlertCheckThread.h"
#include "LmrWorkerThread.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

class TConfigServer;
class TLmrLogDatabaseHandler;

// A worker that opens its own four connections, a log handler and its own server properties, then
// runs one cycle every 10 seconds until told to finish.
class TLmrCycleWorkerThread : public TLmrWorkerThread {
public:
  using TCycle = std::function<void()>;
  // conns: the thread's own, for what the cycle opens on them (the reader role's connection).
  using TMakeCycle = std::function<TCycle(pqxx::connection_base& configConn, TLmrLogDatabaseHandler& logHandler,
                                          TConfigServer& serverProps, const TWorkerContext& context,
                                          TWorkerDBConnections& conns)>;
  TLmrCycleWorkerThread(const TWorkerContext& context, std::string className, std::string exceptionRoutine,
                        TMakeCycle makeCycle);
  ~TLmrCycleWorkerThread() override;

protected:
  void Execute() override;

private:
  TWorkerContext FContext;
  TMakeCycle FMakeCycle;
  TWorkerDBConnections FConns;
};

// A check whose SQL runs past firstLaneTimeoutMs goes on in a second thread of its own connections,
// with the full time-out, and holds up no other check (see TSlowAlertChecks).
std::unique_ptr<TLmrWorkerThread> CreateLmrAlertCheckThread(const TWorkerContext& context,
                                                            int firstLaneTimeoutMs = kAlertFirstLaneTimeoutMs);
std::unique_ptr<TLmrWorkerThread> CreateLmrReportWriterThread(const TWorkerContext& context);
std::unique_ptr<TLmrWorkerThread> CreateLmrRecipientCheckThread(const TWorkerContext& context);

}  // namespace lmr
