#include "DBServiceWorkers.h"

#include "AlertAndReportWorkers.h"
#include "CreateLmrPeriodicSummaryThread.h"
#include "CreateLmrRollingSummaryThread.h"
#include "LmrDBServiceSvc.h"
#include "LmrSummaryRowShare.h"

namespace lmr {

// One line per worker kind, for example:
//   loop.SetWorkerFactory(TDBServiceTask::DXRollingSummaries,
//                         [](const TWorkerContext& c) { return std::make_unique<TCreateLmrRollingSummaryThread>(c); });
void RegisterDBServiceWorkers(TLmrDBServiceSvc& service) {
  TMaintenanceLoop& loop = service.Loop();
  RegisterLmrAlertAndReportWorkers(service);
  // The two summary threads read each new row once between them.
  auto rows = std::make_shared<TLmrSummaryRowShare>();
  loop.SetWorkerFactory(TDBServiceTask::DXRollingSummaries, [rows](const TWorkerContext& c) {
    auto t = std::make_unique<TCreateLmrRollingSummaryThread>(c);
    t->ShareRows(rows, 0);
    return t;
  });
  loop.SetWorkerFactory(TDBServiceTask::UXPeriodicSummaries, [rows](const TWorkerContext& c) {
    auto t = std::make_unique<TCreateLmrPeriodicSummaryThread>(c);
    t->ShareRows(rows, 1);
    return t;
  });
}

}  // namespace lmr
