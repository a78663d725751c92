// LmrAdminApp: the administration web application, run as a service.
#include "CrashReporter.h"
#include "Platform.h"
#include "ServiceHost.h"
#include "AdminAppModule.h"

int main(int argc, char** argv) {
  using namespace lmr;
  platform::InstallCrashReporter(platform::CrashReportPathBesideProgram("bugreport.txt"));
  return RunWebApplication(argc, argv, platform::SystemPlatform(), platform::SystemServiceHost(), AdminServerSettings(),
                           "LmrAdminApp", "LmrAdminApp",
                           [](const TWebServerSettings& settings) { return std::make_unique<TLmrAdminAppModule>(settings); });
}
