#pragma once
// The plots-and-trends page: one periodic metric of one entity as bars with its trend and the DXR
// threshold lines, the plotted rows as a grid, auto-refresh and the bar click to the event-range analyser.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace lmr {

class TUniServerModule;
class TUniMainModule;

// Seconds of the refresh timer: 60 for text that is no number or a number outside 1..10 000.
int64_t PlotsAndTrendsRefreshSecs(const std::string& text);
// Days of the plot window: the edit's value rounded half to even.
int64_t PlotWindowDays(double editValue);
// The two title lines; costText is the overall cost figure, used for "ConsequentialCost" only.
void PlotsAndTrendsTitle(const std::string& metric, const std::string& entityType, const std::string& entityName,
                         float slope, const std::string& costText, std::string& line1, std::string& line2);
// Summary column plotted for a metric ("sument_dxr", "sument_uwt_avg", "sument_uwt_conseq_cost").
std::string PlotMetricColumn(const std::string& metric);

// Page state (selectors, edits, last plot) lives in the session's page state under the page id.
// Refills the selectors; keeps the entity type and name when the lists still have them.
void ValidateParametersPlotsAndTrends(TUniMainModule& module, nlohmann::json& state);
// Re-queries and redraws from the state's selections.
void ApplyChangesPlotsAndTrends(TUniMainModule& module, nlohmann::json& state);

void RegisterDEXPlotsAndTrendsDashboardRoutes(TUniServerModule& server);

}  // namespace lmr
