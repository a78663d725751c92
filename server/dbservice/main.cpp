// LmrDBService: the database processing service. Runs in the foreground until SIGTERM/SIGINT
// (systemd unit LmrDBServiceSvc); "-DEBUG" runs it the same way from a console.
#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

#include <filesystem>

#include "Clock.h"
#include "CrashReport.h"
#include "DBServiceWorkers.h"
#include "Debug.h"
#include "DebugService.h"
#include "LmrLibSystem.h"
#include "LmrDBServiceSvc.h"
#include "ProcessTable.h"
#include "SecretProtector.h"
#include "ServiceHost.h"
#include "SystemInfo.h"
#include "VersionInfo.h"

int main(int argc, char** argv) {
  using namespace lmr;
  (void)platform::IsDebugRunArgument(argc, argv);
  InstallCrashReportHandler(
      (std::filesystem::path(GetThisModuleFileName()).parent_path() / "Lmrdbservicebugreport.txt").string());
  TDebugServiceApplication application(platform::SystemServiceHost());
  try {
    TDBServicePlatform p{platform::SystemClock(), platform::SystemSecretProtector(), platform::SystemInfo(),
                         platform::SystemVersionInfo(), platform::SystemProcessTable()};
    TLmrDBServiceSvc service(p, "");
    RegisterDBServiceWorkers(service);
    service.SetFatalErrorCallback([&application] {
      application.StartFailed();
      application.PostQuit();
    });
    application.AddModule(service);
    return application.Run();
  } catch (const std::exception& e) {
    const int lastError = errno;
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const std::string className = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    UOutputDebugString(std::string("LmrDBService - System Error Message: ") + std::strerror(lastError));
    UOutputDebugString("LmrDBService " + className + " error raised, with message : " + e.what());
    return 1;
  }
}
