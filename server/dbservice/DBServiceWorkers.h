#pragma once
// Where every worker kind of the database service is plugged into the maintenance loop.
namespace lmr {

class TLmrDBServiceSvc;

// Sets the worker factories and task actions of the loop (the staging-file loader is built in).
void RegisterDBServiceWorkers(TLmrDBServiceSvc& service);

}  // namespace lmr
