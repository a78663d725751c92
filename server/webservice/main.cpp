// LmrWebService: the event intake service. Runs in the foreground until SIGTERM/SIGINT
// (systemd unit LmrWebServiceSvc); "-DEBUG" runs it the same way from a console.
#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>
#include <string>

#include "Clock.h"
#include "Debug.h"
#include "DebugService.h"
#include "LmrWebServiceSvc.h"
#include "ProcessTable.h"
#include "SecretProtector.h"
#include "ServiceHost.h"
#include "SystemInfo.h"
#include "TimeZone.h"
#include "VersionInfo.h"

int main(int argc, char** argv) {
  using namespace lmr;
  (void)platform::IsDebugRunArgument(argc, argv);
  TDebugServiceApplication application(platform::SystemServiceHost());
  try {
    TWebServicePlatform p{platform::SystemClock(),       platform::SystemTimeZone(), platform::SystemSecretProtector(),
                          platform::SystemInfo(),        platform::SystemVersionInfo(),
                          platform::SystemProcessTable()};
    TLmrWebServiceSvc service(p, "");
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
    UOutputDebugString(std::string("LmrWebService - System Error Message: ") + std::strerror(lastError));
    UOutputDebugString("LmrWebService " + className + " error raised, with message : " + e.what());
    return 1;
  }
}
