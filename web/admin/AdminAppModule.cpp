#include "AdminAppModule.h"

#include <filesystem>

#include "AdminMainModule.h"
#include "AdminSetupRoutes.h"
#include "ConfigGrids.h"
#include "ConfigServer.h"
#include "Debug.h"
#include "LmrPropertyEditorRoutes.h"
#include "LmrServerJSONConfig.h"

namespace lmr {

TWebServerSettings AdminServerSettings() {
  TWebServerSettings s;
  s.Port = 8077;
  s.Title = "Lumarel (Lmr) - Admin App";
  s.MainCaption = "Lumarel (Lmr) - Admin App";
  s.LogonCaption = "Lumarel (Lmr) - Admin App - Logon";
  s.TraceProgramName = "LmrAdminApp";
  s.FrameModule = "admin/js/AdminFrame.js";
  s.Background = "rgb(0, 128, 255)";
  s.LogonBackground = "rgb(0, 128, 192)";
  return s;
}

void ApplyAdminTraceSettings(const TConfigServer& props) {
  TDebugSettings& d = DebugSettings();
  d.HideEnteringLeaving = props.GetPropertyAsBoolean("FilterOutEnteringAndLeavingMessages", true);
  d.TraceOn = props.GetPropertyAsBoolean("WebAppDebugEnabled", false);
  d.ProgramName = "LmrAdminApp";
  d.EventSource = "LmrServer";
  d.EventLogOn = true;
  d.RepeatFilterOn = true;
  d.RepeatFilterTimeoutSec = 300;
  d.HideEnteringLeaving = props.GetPropertyAsBoolean("DebugEnterLeaveDisabled", true);
  if (!d.Initialised) InitialiseDebugOutput();
}

void RegisterAdminFrame(TUniServerModule& server) {
  // Main form start-up: the trace settings of config_server (process-wide, same values each time).
  server.SetOnLogon([](TWebSession& session) {
    try {
      if (session.Module().FConfigServer) ApplyAdminTraceSettings(*session.Module().FConfigServer);
    } catch (const std::exception& e) {
      ReportException("UniFormCreate", e);
    }
  });
  // Main page control: configuration (seven tabs), the set-up page (super only), the raw event viewer.
  server.AddPage({"tabLmrConfig", "Lmr Configuration", "", ""});
  server.AddPage({"tabAlertConfig", "Alert Config.", "tabLmrConfig", "admin/pages/AlertConfig.js"});
  server.AddPage({"tabSummaryConfig", "Summary Config.", "tabLmrConfig", "admin/pages/SummaryConfig.js"});
  server.AddPage({"tabRecipientConfig", "Recipient Config.", "tabLmrConfig", "admin/pages/RecipientConfig.js"});
  server.AddPage({"tabReportConfig", "Report Config.", "tabLmrConfig", "admin/pages/ReportConfig.js"});
  server.AddPage({"tabServerConfig", "Server Config.", "tabLmrConfig", "admin/pages/ServerConfig.js"});
  server.AddPage({"tabEndpointConfig", "Endpoint Config.", "tabLmrConfig", "admin/pages/EndpointConfig.js"});
  server.AddPage({"tabBulkExportConfig", "Bulk Export Config.", "tabLmrConfig", "admin/pages/BulkExportConfig.js"});
  server.AddPage({kSetupPageId, kSetupPageCaption, "", "admin/pages/LmrServerSetup.js", TRouteAccess::Super});
  server.AddPage({"tabRawDEXEventDataViewer", "Raw DEX Event Data Viewer", "", "admin/pages/RawDEXEventDataViewer.js"});
  RegisterAdminModuleRoutes(server);
  RegisterPropertyEditorRoutes(server);
  RegisterConfigGridRoutes(server);
  RegisterAdminSetupRoutes(server, TAdminSetupEnv::From(server.Settings().Platform));
  server.AddMenuItem({"&File", "ValidateLmrServerConfiguration", "&Validate Lmr Server Configuration ",
                      "admin/pages/ConfigValidationReport.js"});
  server.AddMenuItem({"&File", "RestartLmrServices", "&Restart Lmr Services", "admin/pages/RestartLmrServices.js"});
  server.AddMenuItem({"&File", "ClearDataLogDatabase", "Clear Data Log Database", "admin/pages/ClearDataLogDatabase.js"});
  server.AddMenuItem({"&File", "About", "About", ""});
  server.AddMenuItem({"&File", "Exit", "E&xit", ""});
}

void TLmrAdminAppModule::BeforeStart() {
  // Without the settings file every session would run on the built-in database settings: say so.
  const std::string config = FSettings.AppFolder + kServerConfigFileName;
  std::error_code ec;
  if (!std::filesystem::exists(config, ec))
    ReportFailure("TLmrAdminAppModule.ServiceStart",
                  "ServerConfig.json file missing: " + config + " (the built-in database settings are used)");
}

}  // namespace lmr
