// LmrWorkbenchApp: the analyst workbench web application, run as a service.
#include "CrashReporter.h"
#include "Platform.h"
#include "ServiceHost.h"
#include "WorkbenchAppModule.h"

int main(int argc, char** argv) {
  using namespace lmr;
  platform::InstallCrashReporter(platform::CrashReportPathBesideProgram("bugreport.txt"));
  TWebServerSettings s;
  s.Port = 8096;
  return RunWebApplication(argc, argv, platform::SystemPlatform(), platform::SystemServiceHost(), s, "LmrWorkbench", "LmrWorkbenchApp", [](const TWebServerSettings& settings) {
    return std::make_unique<TLmrWorkbenchAppModule>(settings);
  });
}
