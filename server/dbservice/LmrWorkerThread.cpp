#include "LmrWorkerThread.h"

#include <chrono>
#include <exception>

#include "Clock.h"
#include "DBRoutinesLib.h"
#include "Debug.h"
#include "LmrServerJSONConfig.h"
#include "ProcessMetrics.h"

namespace lmr {

TLmrWorkerThread::TLmrWorkerThread(std::string className, std::string exceptionRoutine)
    : FClassName(std::move(className)),
      FExceptionRoutine(exceptionRoutine.empty() ? FClassName + ".Execute" : std::move(exceptionRoutine)) {}

TLmrWorkerThread::~TLmrWorkerThread() {
  SetProcessingComplete();
  WaitFor();
}

void TLmrWorkerThread::Resume() {
  if (FThread.joinable()) return;
  FEnded = false;
  FThread = std::thread([this] { Run(); });
}

void TLmrWorkerThread::Run() {
  try {
    Execute();
  } catch (const std::exception& e) {
    ReportException(FExceptionRoutine, e);
  } catch (...) {
    ReportFailure(FExceptionRoutine, "unknown exception");
  }
  FEnded = true;
}

void TLmrWorkerThread::SetProcessingComplete() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FProcessingComplete = true;
  }
  FWake.notify_all();
  // A statement that runs long (an administrator's check, a recalculation) ends now.
  if (TWorkerDBConnections* conns = FCancelConns.load(); conns && !Ended()) conns->CancelForStop();
}

void TLmrWorkerThread::WaitFor() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

bool TLmrWorkerThread::WaitOrFinish(int64_t ms) {
  std::unique_lock<std::mutex> lock(FMutex);
  FWake.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [this] { return FProcessingComplete.load(); });
  return FProcessingComplete.load();
}

bool TWorkerDBConnections::AllConnected() const {
  return ConfigRO.Connected() && ConfigRW.Connected() && LogRO.Connected() && LogRW.Connected();
}

void TWorkerDBConnections::CancelForStop() {
  // All are marked before any statement is cancelled, so a cancelled thread starts no other.
  for (TLmrDBConnection* c : {&ConfigRO, &ConfigRW, &LogRO, &LogRW, &Reader}) c->MarkStopping();
  for (TLmrDBConnection* c : {&ConfigRO, &ConfigRW, &LogRO, &LogRW, &Reader}) c->CancelQuery();
}

void TWorkerDBConnections::DisconnectAll() {
  ConfigRO.Disconnect();
  ConfigRW.Disconnect();
  LogRO.Disconnect();
  LogRW.Disconnect();
  Reader.Disconnect();
}

bool OpenWorkerDatabases(TWorkerDBConnections& conns, const TWorkerContext& context, const std::string& className) {
  const std::string routine = className + ".Execute Error:";
  platform::IClock& clock = *context.Clock;
  std::string error;
  OpenLmrConfigDatabase(conns.ConfigRW, conns.ConfigRO, *context.Settings, error, false, context.AppExePath, clock);
  if (!error.empty()) {
    WriteErrorOrDiagnosticEntry(routine + error + "\r\n" + platform::CurrentCallStack(), etError, 1);
    return false;
  }
  OpenLmrLogDatabase(conns.LogRW, conns.LogRO, *context.Settings, error, false, context.AppExePath, clock);
  if (!error.empty()) {
    WriteErrorOrDiagnosticEntry(routine + error + "\r\n" + platform::CurrentCallStack(), etError, 1);
    return false;
  }
  if (!conns.AllConnected()) {
    WriteErrorOrDiagnosticEntry(routine + " Unable to open database Lmr database\r\n" + platform::CurrentCallStack(),
                                etError, 1);
    return false;
  }
  return true;
}

}  // namespace lmr

namespace lmr {

bool ReopenWorkerDatabases(TWorkerDBConnections& conns, const TWorkerContext& context, const std::string& className) {
  WriteErrorOrDiagnosticEntry(className + " Warning: Database connection lost, reconnecting", etWarning, 1);
  conns.DisconnectAll();
  return OpenWorkerDatabases(conns, context, className);
}

}  // namespace lmr
