#include "DBServiceWorkers.h"

#include <memory>
#include <utility>
#include <vector>

#include "AlertAndReportWorkers.h"
#include "ConfigEndpoint.h"
#include "ConfigServer.h"
#include "CreateLmrPeriodicSummaryThread.h"
#include "CreateLmrRollingSummaryThread.h"
#include "FilterLmrEventFilesThread.h"
#include "LmrDBServiceSvc.h"
#include "LmrSummaryRowShare.h"
#include "LmrWatchdogThread.h"

namespace lmr {

namespace {

template <class TThread>
std::unique_ptr<TLmrWorkerThread> Make(const TWorkerContext& context) {
  return std::make_unique<TThread>(context);
}

// The worker thread of each task, in the order a pass runs them.
std::vector<std::pair<TDBServiceTask, TWorkerFactory>> WorkerTable() {
  // The two summary threads read each new row once between them.
  auto rows = std::make_shared<TLmrSummaryRowShare>();
  return {
      {TDBServiceTask::CheckLmrEventsFolder, Make<TFilterLmrEventFilesThread>},
      {TDBServiceTask::UXAlertChecks, [](const TWorkerContext& c) { return CreateLmrAlertCheckThread(c); }},
      {TDBServiceTask::DXRollingSummaries,
       [rows](const TWorkerContext& c) {
         auto t = std::make_unique<TCreateLmrRollingSummaryThread>(c);
         t->ShareRows(rows, 0);
         return t;
       }},
      {TDBServiceTask::UXPeriodicSummaries,
       [rows](const TWorkerContext& c) {
         auto t = std::make_unique<TCreateLmrPeriodicSummaryThread>(c);
         t->ShareRows(rows, 1);
         return t;
       }},
      {TDBServiceTask::DXReportWriter, CreateLmrReportWriterThread},
      {TDBServiceTask::DXRecipientChecks, CreateLmrRecipientCheckThread},
  };
}

}  // namespace

TWorkerFactory DBServiceWorkerFactory(TDBServiceTask task) {
  for (auto& [t, factory] : WorkerTable())
    if (t == task) return factory;
  return {};
}

void RegisterDBServiceWorkers(TLmrDBServiceSvc& service) {
  TMaintenanceLoop& loop = service.Loop();
  for (auto& [task, factory] : WorkerTable()) loop.SetWorkerFactory(task, std::move(factory));

  const platform::TPlatform& p = service.Platform();
  auto watchdog = std::make_shared<TLmrWatchdogScheduler>(*p.Services, *p.Processes, *p.Clock);
  loop.SetTaskAction(TDBServiceTask::Watchdog, [&service, watchdog] {
    TConfigServer* props = service.ConfigServer();
    TConfigEndpoint* endpoint = service.ConfigEndpoint();
    int32_t delay = props ? props->GetPropertyAsInteger("DBServiceWatchdogMainLoopDelay", 0) : 0;
    std::string url = endpoint ? endpoint->GetPropertyAsString("LmrWebServiceURL") : std::string();
    watchdog->RunWatchdog(delay, url);
    service.Loop().SetLimit(TDBServiceTask::Watchdog, watchdog->TaskLimit());
  });
}

}  // namespace lmr
