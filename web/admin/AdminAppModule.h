#pragma once
// The administration service: runs the web server module (port 8077) while the service runs.
#include <memory>
#include <string>

#include "DebugService.h"
#include "WebServerModule.h"

namespace lmr {

// Settings in which the admin application's server module differs from the workbench's.
TWebServerSettings AdminServerSettings();

class TConfigServer;
// Trace settings of the main form's start-up, from config_server (process-wide).
void ApplyAdminTraceSettings(const TConfigServer& props);

// Tabs, menus and routes of the admin application's main frame.
void RegisterAdminFrame(TUniServerModule& server);

class TLmrAdminAppModule : public TServiceModule {
public:
  explicit TLmrAdminAppModule(TWebServerSettings settings)
      : TServiceModule("LmrAdminAppModule"), FSettings(std::move(settings)) {}
  void Start(bool& started) override;
  void Stop(bool& stopped) override;
  TUniServerModule* Server() { return FServer.get(); }
  const std::string& LastError() const { return FLastError; }

private:
  TWebServerSettings FSettings;
  std::unique_ptr<TUniServerModule> FServer;
  std::string FLastError;
};

}  // namespace lmr
