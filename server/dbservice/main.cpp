// LmrDBService: the database processing service. Runs in the foreground until SIGTERM/SIGINT
// (systemd unit LmrDBServiceSvc); "-DEBUG" runs it the same way from a console.
#include <cstdlib>
#include <exception>
#include <string>

#include <filesystem>

#include "CrashReporter.h"
#include "DBServiceWorkers.h"
#include "Debug.h"
#include "DebugService.h"
#include "LmrDateConvLib.h"
#include "LmrLibSystem.h"
#include "LmrDBServiceSvc.h"
#include "Platform.h"
#include "ServiceHost.h"

int main(int argc, char** argv) {
  using namespace lmr;
  (void)platform::IsDebugRunArgument(argc, argv);
  platform::InstallCrashReporter(platform::CrashReportPathBesideProgram("Lmrdbservicebugreport.txt"));
  TDebugServiceApplication application(platform::SystemServiceHost());
  try {
    const platform::TPlatform p = platform::SystemPlatform();
    SetDateConvSources(p.Clock, p.Zone);
    TLmrDBServiceSvc service(p, "");
    RegisterDBServiceWorkers(service);
    service.SetFatalErrorCallback([&application] {
      application.StartFailed();
      application.PostQuit();
    });
    application.AddModule(service);
    return application.Run();
  } catch (const std::exception& e) {
    ReportServiceMainException("LmrDBService", e);
    return 1;
  }
}
