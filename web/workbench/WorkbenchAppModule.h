#pragma once
// The workbench service: runs the web server module while the service runs.
#include <string>

#include "WebAppServiceModule.h"

namespace lmr {

// Tabs and menus of the workbench's main frame.
void RegisterWorkbenchFrame(TUniServerModule& server);

class TLmrWorkbenchAppModule : public TWebAppServiceModule {
public:
  explicit TLmrWorkbenchAppModule(TWebServerSettings settings)
      : TWebAppServiceModule("LmrWorkbenchAppModule", std::move(settings)) {}

protected:
  void RegisterFrame(TUniServerModule& server) override { RegisterWorkbenchFrame(server); }
};

}  // namespace lmr
