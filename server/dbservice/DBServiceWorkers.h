#pragma once
// Every worker of the database service in one table: the threads the maintenance loop starts and
// the web application watchdog task.
#include "MaintenanceLoop.h"

namespace lmr {

class TLmrDBServiceSvc;

// Sets the worker factories and the watchdog action of the service's loop.
void RegisterDBServiceWorkers(TLmrDBServiceSvc& service);
// The factory of the task's worker thread from the table; empty for a task without one.
TWorkerFactory DBServiceWorkerFactory(TDBServiceTask task);

}  // namespace lmr
