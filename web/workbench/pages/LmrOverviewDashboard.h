#pragma once
// The overview page: the two key-statistics grids, refresh and the alert and report purges.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "LmrDateConvLib.h"

namespace lmr {

class TUniServerModule;
class TUniMainModule;

struct TLastEventSeen {
  int64_t Days = 0, Hours = 0, Mins = 0, Secs = 0;
};
// Whole days, and hours, minutes and seconds within them, between the last event and now.
TLastEventSeen LastEventSeenDiff(TDateTime lastEventUtc, TDateTime utcNow);
// Dark green; orange above 12 hours; dark red from one day.
const char* LastEventSeenColour(const TLastEventSeen& diff);

// Both grids: {"grids": [{"name", "columns", "rows": [{"name", "value", "colors"?}]}], purge picker defaults}.
nlohmann::json LmrOverviewDashboardModel(TUniMainModule& module);

void RegisterLmrOverviewDashboardRoutes(TUniServerModule& server);

}  // namespace lmr
