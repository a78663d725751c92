// LmrAdminApp: the administration web application, run as a service.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "Debug.h"
#include "DebugService.h"
#include "LmrLibSystem.h"
#include "ServiceHost.h"
#include "SpecialFolders.h"
#include "SystemInfo.h"
#include "VersionInfo.h"
#include "AdminAppModule.h"

int main(int argc, char** argv) {
  using namespace lmr;
  try {
    TDebugSettings& d = DebugSettings();
    d.TraceOn = true;
    d.ProgramName = "LmrAdminApp";
    d.EventSource = "LmrServer";
    d.EventLogOn = true;

    TWebServerSettings s = AdminServerSettings();
    // --port N (0: any free port) and --bind ADDRESS for runs beside another instance.
    for (int i = 1; i + 1 < argc; ++i) {
      if (std::strcmp(argv[i], "--port") == 0) s.Port = static_cast<uint16_t>(std::atoi(argv[i + 1]));
      if (std::strcmp(argv[i], "--bind") == 0) s.BindAddress = argv[i + 1];
    }
    std::string exe = platform::ExecutablePath();
    s.AppFolder = exe.substr(0, exe.find_last_of('/') + 1);
    s.ComputerName = GetLocalComputerName(platform::SystemInfo());
    s.AppVerNo = platform::BuildVersionText();
    platform::TVersionStrings v;
    if (platform::SystemVersionInfo().FileVersionStrings(exe, v)) s.AppCopyright = v.LegalCopyright;

    TLmrAdminAppModule service(s);
    TDebugServiceApplication application(platform::SystemServiceHost());
    application.AddModule(service);
    return application.Run();
  } catch (const std::exception& e) {
    ReportException("LmrAdminApp", e);
    return 1;
  }
}
