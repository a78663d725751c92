#include "AdminAppModule.h"

#include <iostream>

#include "ConfigGrids.h"
#include "Debug.h"

namespace lmr {

TWebServerSettings AdminServerSettings() {
  TWebServerSettings s;
  s.Port = 8077;
  s.Title = "Lumarel (Lmr) - Admin App";
  s.MainCaption = "Lumarel (Lmr) - Admin App";
  s.LogonCaption = "Lumarel (Lmr) - Admin App - Logon";
  s.TraceProgramName = "LmrAdminApp";
  return s;
}

void RegisterAdminFrame(TUniServerModule& server) {
  RegisterConfigGridRoutes(server);
  server.AddMenuItem({"&File", "ValidateLmrServerConfiguration", "&Validate Lmr Server Configuration ", ""});
  server.AddMenuItem({"&File", "RestartLmrServices", "&Restart Lmr Services", ""});
  server.AddMenuItem({"&File", "ClearDataLogDatabase", "Clear Data Log Database", ""});
  server.AddMenuItem({"&File", "About", "About", ""});
  server.AddMenuItem({"&File", "Exit", "E&xit", ""});
}

void TLmrAdminAppModule::Start(bool& started) {
  try {
    FServer = std::make_unique<TUniServerModule>(FSettings);
    RegisterAdminFrame(*FServer);
    if (!FServer->Start(FLastError)) {
      ReportFailure("TLmrAdminAppModule.ServiceStart", FLastError);
      FServer.reset();
      started = false;
      return;
    }
    std::cout << "Listening on port " << FServer->Port() << (FServer->SSLEnabled() ? " (https)" : "") << std::endl;
  } catch (const std::exception& e) {
    FLastError = e.what();
    ReportException("TLmrAdminAppModule.ServiceStart", e);
    started = false;
  }
}

void TLmrAdminAppModule::Stop(bool& stopped) {
  stopped = true;
  if (FServer) FServer->Stop();
  FServer.reset();
}

}  // namespace lmr
