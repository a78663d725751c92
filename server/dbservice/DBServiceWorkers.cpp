#include "DBServiceWorkers.h"

#include "AlertAndReportWorkers.h"
#include "LmrDBServiceSvc.h"

namespace lmr {

// One line per worker kind, for example:
//   loop.SetWorkerFactory(TDBServiceTask::DXRollingSummaries,
//                         [](const TWorkerContext& c) { return std::make_unique<TCreateLmrRollingSummaryThread>(c); });
void RegisterDBServiceWorkers(TLmrDBServiceSvc& service) {
  TMaintenanceLoop& loop = service.Loop();
  (void)loop;
  RegisterLmrAlertAndReportWorkers(service);
}

}  // namespace lmr
