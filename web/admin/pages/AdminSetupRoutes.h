#pragma once
// Routes of the set-up page (server address, SSL files, agent distribution, passwords), the one-shot
// requests and test e-mail of the configuration tabs, publishing, and the File menu's validation
// report, service restart and log database clearing.
#include <string>

#include "AdminSetupFiles.h"
#include "LmrServerLib.h"
#include "Platform.h"

namespace lmr::platform {
class IClock;
class IProcessTable;
class IRegistry;
class IServiceControl;
class IShareTable;
}  // namespace lmr::platform

namespace lmr {

class TUniServerModule;

struct TAdminSetupEnv {
  platform::IRegistry* Registry = nullptr;
  platform::IServiceControl* Services = nullptr;
  platform::IProcessTable* Processes = nullptr;
  platform::IShareTable* Shares = nullptr;
  platform::IClock* Clock = nullptr;
  std::string ServerDataFolder;    // empty: <common app data>/Lumarel/LmrData
  std::string LocalAppDataFolder;  // empty: <user data>/Lumarel
  std::string AgentInstallFolder;  // empty: /opt/lumarel/bin
  TSendEmailOptions Email;
  // The interfaces taken from the program's platform bundle.
  static TAdminSetupEnv From(const platform::TPlatform& platform);
};

//   GET  /api/setup/model                     set-up page fields (super)
//   POST /api/setup/UpdateWebServiceURL       {protocol, server, port} -> {ok, message}
//   POST /api/setup/UploadSSLFile             {kind: "cer"|"key", name, data (base64)} -> {ok, message, fileName}
//   GET  /api/setup/ServerConfigurationFile   {title, text}
//   GET  /api/setup/DownloadWANKit            the kit (download); 409 with the reason when it cannot be built
//   GET  /api/setup/InstallationGuide         {title, text}
//   POST /api/setup/ChangePassword            {user, password} -> {ok, message}
//   POST /api/setup/ResumeLogons              {user} -> {ok, message}
//   POST /api/setup/SaveDBPassword            {password} -> {ok, message}
//   POST /api/setup/OneShotRequest            {request, date, confirmed} -> {confirm} or {ok, message}
//   POST /api/setup/SendTestEmail             {to, cc} -> {ok, message}
//   POST /api/setup/PublishChangesToEndpoints {confirmed} -> {confirm} or {ok, message}
//   GET  /api/setup/ValidationReport          {title, text}
//   POST /api/menu/RestartLmrServices         {message}
//   POST /api/setup/ClearDataLogDatabase      {confirmed} -> {confirm} or {ok, message}
// Every main-form start (first GET of the model in a session) re-saves the address and the files,
// writing only what changed.
void RegisterAdminSetupRoutes(TUniServerModule& server, const TAdminSetupEnv& env);

}  // namespace lmr
