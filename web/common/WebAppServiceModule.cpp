#include "WebAppServiceModule.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "Debug.h"
#include "LmrLibSystem.h"
#include "ServiceHost.h"
#include "SpecialFolders.h"
#include "SystemInfo.h"
#include "VersionInfo.h"

namespace lmr {

void TWebAppServiceModule::Start(bool& started) {
  const std::string routine = "T" + Name() + ".ServiceStart";
  try {
    BeforeStart();
    FServer = std::make_unique<TUniServerModule>(FSettings);
    RegisterFrame(*FServer);
    if (!FServer->Start(FLastError)) {
      ReportFailure(routine, FLastError);
      FServer.reset();
      started = false;
      return;
    }
    std::cout << "Listening on port " << FServer->Port() << (FServer->SSLEnabled() ? " (https)" : "") << std::endl;
  } catch (const std::exception& e) {
    FLastError = e.what();
    ReportException(routine, e);
    started = false;
  }
}

void TWebAppServiceModule::Stop(bool& stopped) {
  stopped = true;
  if (FServer) FServer->Stop();
  FServer.reset();
}

int RunWebApplication(int argc, char** argv, const platform::TPlatform& platform, platform::IServiceHost& host,
                      TWebServerSettings settings, const std::string& traceName,
                      const std::string& routine,
                      const std::function<std::unique_ptr<TWebAppServiceModule>(const TWebServerSettings&)>& makeService) {
  try {
    TDebugSettings& d = DebugSettings();
    d.TraceOn = true;
    d.ProgramName = traceName;
    d.EventSource = "LmrServer";
    d.EventLogOn = true;

    for (int i = 1; i + 1 < argc; ++i) {
      if (std::strcmp(argv[i], "--port") == 0) settings.Port = static_cast<uint16_t>(std::atoi(argv[i + 1]));
      if (std::strcmp(argv[i], "--bind") == 0) settings.BindAddress = argv[i + 1];
    }
    const std::string exe = platform::ExecutablePath();
    settings.AppFolder = exe.substr(0, exe.find_last_of('/') + 1);
    settings.Platform = platform;
    settings.ComputerName = GetLocalComputerName(*platform.SystemInfo);
    settings.AppVerNo = platform::BuildVersionText();
    platform::TVersionStrings v;
    if (platform.Versions->FileVersionStrings(exe, v)) settings.AppCopyright = v.LegalCopyright;

    std::unique_ptr<TWebAppServiceModule> service = makeService(settings);
    TDebugServiceApplication application(host);
    application.AddModule(*service);
    return application.Run();
  } catch (const std::exception& e) {
    ReportException(routine, e);
    return 1;
  }
}

}  // namespace lmr
