#pragma once
// The workbench service: runs the web server module while the service runs.
#include <memory>
#include <string>

#include "DebugService.h"
#include "WebServerModule.h"

namespace lmr {

// Tabs and menus of the workbench's main frame.
void RegisterWorkbenchFrame(TUniServerModule& server);

class TLmrWorkbenchAppModule : public TServiceModule {
public:
  explicit TLmrWorkbenchAppModule(TWebServerSettings settings)
      : TServiceModule("LmrWorkbenchAppModule"), FSettings(std::move(settings)) {}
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
