// LmrWebService: the event intake service. Runs in the foreground until SIGTERM/SIGINT
// (systemd unit LmrWebServiceSvc); "-DEBUG" runs it the same way from a console.
#include <cstdlib>
#include <exception>
#include <string>

#include "CrashReporter.h"
#include "Debug.h"
#include "DebugService.h"
#include "LmrDateConvLib.h"
#include "LmrWebServiceSvc.h"
#include "Platform.h"
#include "ServiceHost.h"

int main(int argc, char** argv) {
  using namespace lmr;
  (void)platform::IsDebugRunArgument(argc, argv);
  platform::InstallCrashReporter(platform::CrashReportPathBesideProgram("Lmrwebservicebugreport.txt"));
  try {
    const platform::TPlatform p = platform::SystemPlatform();
    SetDateConvSources(p.Clock, p.Zone);
    TLmrWebServiceSvc service(p, "");  // outlives the application, which joins its thread
    TDebugServiceApplication application(platform::SystemServiceHost());
    service.SetFatalErrorCallback([&application] {
      application.StartFailed();
      application.PostQuit();
    });
    application.AddModule(service);
    return application.Run();
  } catch (const std::exception& e) {
    ReportServiceMainException("LmrWebService", e);
    return 1;
  }
}
