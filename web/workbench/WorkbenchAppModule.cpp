#include "WorkbenchAppModule.h"

#include "AlertsGrid.h"
#include "ConfigsHistoryvsDXR.h"
#include "DEXAnalyserForms.h"
#include "DEXPlotsAndTrendsDashboard.h"
#include "Debug.h"
#include "LmrOverviewDashboard.h"
#include "ReportsGrid.h"
#include "RollingDEXSummaryDashboards.h"
#include "UserSessionAnalyser.h"
#include "UserSessionReplayForm.h"

namespace lmr {

void RegisterWorkbenchFrame(TUniServerModule& server) {
  server.AddPage({"tabLmrOverviewDashboard", "Lmr Overview Dashboard", "", "pages/LmrOverviewDashboard.js"});
  server.AddPage({"tabDEXPlotsAndTrendsDashboard", "DEX Plots And Trends Dashboard", "",
                  "pages/DEXPlotsAndTrendsDashboard.js"});
  server.AddPage({"tabRollingDEXSummaryDashboards", "Rolling DEX Summary Dashboards", "", ""});
  server.AddPage({"tabRollingUserSessionVsDXR", "Rolling User Session Vs DXR Dashboard",
                  "tabRollingDEXSummaryDashboards", "pages/RollingUserSessionVsDXR.js"});
  server.AddPage({"tabActiveDesktopAndWebAppInventories", "Active Desktop and Web App Inventories",
                  "tabRollingDEXSummaryDashboards", "pages/ActiveDesktopAndWebAppInventories.js"});
  server.AddPage({"tabRollingComputerVsDXR", "Rolling Computer Vs DXR Dashboard", "tabRollingDEXSummaryDashboards",
                  "pages/RollingComputerVsDXR.js"});
  server.AddPage({"tabComputerConfigsHistoryvsDXR", "Computer Configs History vs DXR", "", ""});
  server.AddPage({"tabHWConfigsHistoryvsDXR", "Hardware Configs History vs DXR", "tabComputerConfigsHistoryvsDXR",
                  "pages/HWConfigsHistoryvsDXR.js"});
  server.AddPage({"tabSWConfigsHistoryvsDXR", "Software Configs History vs DXR", "tabComputerConfigsHistoryvsDXR",
                  "pages/SWConfigsHistoryvsDXR.js"});
  server.AddPage({"tabCombinedHWSWConfigsHistoryvsDXR", "Combined Hardware and Software Configs History vs DXR",
                  "tabComputerConfigsHistoryvsDXR", "pages/CombinedHWSWConfigsHistoryvsDXR.js"});
  server.AddPage({"tabAssignHWSWConfigFriendlyNames", "Assign Hardware and Software Config Freindly Names",
                  "tabComputerConfigsHistoryvsDXR", "pages/AssignHWSWConfigFriendlyNames.js"});
  server.AddMenuItem({"&File", "StandaloneComputerAnalysis", "Standalone Computer Analysis",
                      "pages/ComputerAnalyser.js"});
  server.AddMenuItem({"&File", "StandaloneUserSessionAnalysis", "Standalone User Session Analysis",
                      "pages/UserSessionAnalyser.js"});
  server.AddMenuItem({"&File", "About", "About", ""});
  server.AddMenuItem({"&File", "Exit", "E&xit", ""});
  RegisterAlertsGridRoutes(server);
  RegisterReportsGridRoutes(server);
  RegisterConfigsHistoryRoutes(server);
  RegisterUserSessionAnalyserRoutes(server);
  RegisterLmrOverviewDashboardRoutes(server);
  RegisterDEXPlotsAndTrendsDashboardRoutes(server);
  RegisterRollingDEXSummaryDashboardsRoutes(server);
  RegisterUserSessionReplayRoutes(server);
  RegisterEventRangeAnalyserRoutes(server);
  RegisterComputerAnalyserRoutes(server);
}

}  // namespace lmr
