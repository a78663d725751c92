#include "DBServiceWorkers.h"

#include "AlertAndReportWorkers.h"
#include "CreateLmrPeriodicSummaryThread.h"
#include "CreateLmrRollingSummaryThread.h"
#include "LmrDBServiceSvc.h"

namespace lmr {

// One line per worker kind, for example:
//   loop.SetWorkerFactory(TDBServiceTask::DXRollingSummaries,
//                         [](const TWorkerContext& c) { return std::make_unique<TCreateLmrRollingSummaryThread>(c); });
void RegisterDBServiceWorkers(TLmrDBServiceSvc& service) {
  TMaintenanceLoop& loop = service.Loop();
  RegisterLmrAlertAndReportWorkers(service);
  loop.SetWorkerFactory(TDBServiceTask::DXRollingSummaries,
                        [](const TWorkerContext& c) { return std::make_unique<TCreateLmrRollingSummaryThread>(c); });
  loop.SetWorkerFactory(TDBServiceTask::UXPeriodicSummaries,
                        [](const TWorkerContext& c) { return std::make_unique<TCreateLmrPeriodicSummaryThread>(c); });
}

}  // namespace lmr
