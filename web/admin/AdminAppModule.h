#pragma once
// The administration service: runs the web server module (port 8077) while the service runs.
#include <memory>
#include <string>

#include "WebAppServiceModule.h"

namespace lmr {

// Settings in which the admin application's server module differs from the workbench's.
TWebServerSettings AdminServerSettings();

class TConfigServer;
// Trace settings of the main form's start-up, from config_server (process-wide).
void ApplyAdminTraceSettings(const TConfigServer& props);

// Tabs, menus and routes of the admin application's main frame.
void RegisterAdminFrame(TUniServerModule& server);

class TLmrAdminAppModule : public TWebAppServiceModule {
public:
  explicit TLmrAdminAppModule(TWebServerSettings settings)
      : TWebAppServiceModule("LmrAdminAppModule", std::move(settings)) {}

protected:
  void BeforeStart() override;
  void RegisterFrame(TUniServerModule& server) override { RegisterAdminFrame(server); }
};

}  // namespace lmr
