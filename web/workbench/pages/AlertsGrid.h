#pragma once
// The alerts list of the overview page: rows, colours and the context-menu actions.
#include <string>

#include "LmrDateConvLib.h"

namespace lmr {

class TUniServerModule;

// GET  /api/grid/gridLmrAlerts?page=&size=&sort=&dir=   one page of alerts (grid reply)
// POST /api/grid/gridLmrAlerts/Select {uxalog_id}       the context selection: alert ID, title, period
// POST /api/grid/gridLmrAlerts/DeleteAlertEntry {uxalog_id}
void RegisterAlertsGridRoutes(TUniServerModule& server);

// name + "-" + the time stamp's text.
std::string AlertID(const std::string& alertName, TDateTime alertTimestamp);

}  // namespace lmr
