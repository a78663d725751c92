#include "WebAppServiceModule.h"

#include <iostream>

#include "Debug.h"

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

}  // namespace lmr
