#pragma once
// The service of a web application: creates the web server module, lets the application register its
// frame and routes, listens while the service runs.
#include <functional>
#include <memory>
#include <string>

#include "DebugService.h"
#include "WebServerModule.h"

namespace lmr::platform {
class IServiceHost;
}  // namespace lmr::platform

namespace lmr {

class TWebAppServiceModule : public TServiceModule {
public:
  TWebAppServiceModule(const std::string& serviceName, TWebServerSettings settings)
      : TServiceModule(serviceName), FSettings(std::move(settings)) {}
  void Start(bool& started) override;
  void Stop(bool& stopped) override;
  TUniServerModule* Server() { return FServer.get(); }
  const std::string& LastError() const { return FLastError; }

protected:
  // Checks made before the server starts (they log; the start goes on).
  virtual void BeforeStart() {}
  // Tabs, menus and routes of the application.
  virtual void RegisterFrame(TUniServerModule& server) = 0;

  TWebServerSettings FSettings;

private:
  std::unique_ptr<TUniServerModule> FServer;
  std::string FLastError;
};

// A web application's main: trace and event log under traceName, the settings completed with the
// program's platform bundle, --port N (0: any free port), --bind ADDRESS, the program folder, computer
// name and version, then the service made by makeService run by host until it is stopped. Returns the
// exit code.
int RunWebApplication(int argc, char** argv, const platform::TPlatform& platform, platform::IServiceHost& host,
                      TWebServerSettings settings, const std::string& traceName,
                      const std::string& routine,
                      const std::function<std::unique_ptr<TWebAppServiceModule>(const TWebServerSettings&)>& makeService);

}  // namespace lmr
