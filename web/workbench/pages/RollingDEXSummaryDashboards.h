#pragma once
// The rolling dashboards: user sessions against DXR with the band counts and pie chart, the active
// desktop and web app inventory (with its spreadsheet export) and computers against DXR.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace lmr {

class TUniServerModule;
class TUniMainModule;

// Refresh timer seconds: 60 for text that is no number, 30 for a number outside 1..10 000.
int64_t RollingRefreshSecs(const std::string& text);
// Rolling window minutes: 10 for text that is no number or not above 0.
int64_t RollingWindowMins(const std::string& text);
// The computer-name part of a session identifier (before its first "#"); empty without "#".
std::string ComputerNameOfSession(const std::string& sessionId);

// Refreshes the session list, counts and pie from the state's window ("windowLength").
void UpdateRollingUserSessionDXRDisplay(TUniMainModule& module, nlohmann::json& state);
// The inventory grid of the state's entity type, in the sort order of the session's dataset.
nlohmann::json ActiveInventoryGrid(TUniMainModule& module, const std::string& entityType);
nlohmann::json RollingComputerGrid(TUniMainModule& module);
// Writes the grid's shown columns to an xlsx workbook; false with the reason otherwise.
bool ExportGridToXlsx(const nlohmann::json& grid, const std::string& title, const std::string& path,
                      std::string& error);

void RegisterRollingDEXSummaryDashboardsRoutes(TUniServerModule& server);

}  // namespace lmr
