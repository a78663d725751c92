#pragma once
// The intake service module: waits for the databases, reads its settings, publishes the endpoint
// configuration file, serves event uploads over HTTP(S) and runs the one-second maintenance tick.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform.h"
#include "ServerServiceShell.h"

namespace lmr::platform {
class THttpServer;
}  // namespace lmr::platform

namespace lmr {

class TLmrEventStaging;
class TLmrEventUploadHandler;
class TLmrUploadLedger;

inline constexpr const char* kWebServiceName = "LmrWebServiceSvc";
inline constexpr const char* kWebServiceDisplayName = "LmrWebService";
inline constexpr const char* kWebServiceDescription = "Lmr Web Service";

// The address the server listens on, parsed from LmrWebServiceURL.
struct TWebServiceAddress {
  std::string Scheme;  // lower case
  std::string Host;
  int Port = 0;        // the scheme's default when the URL names none (80 http, 443 https)
};
// Throws std::invalid_argument("Invalid URL") when the text has no scheme.
TWebServiceAddress ParseWebServiceURL(const std::string& url);
// The staging interval in effect for a configured value: -1 stays, 1..60 taken, anything else 5.
int EffectiveStagingInterval(int configured);

// Uses the clock, time zone, secret protector, system information, version information and process
// table of the platform bundle.
class TLmrWebServiceSvc : public TServerServiceShell {
public:
  TLmrWebServiceSvc(platform::TPlatform platform, std::string programFolder);
  ~TLmrWebServiceSvc() override;

  // Service handlers.
  void Execute(TDebugServiceThread& thread) override;
  void Stop(bool& stopped) override;

  void TmrStartUpTimer();
  bool CheckLmrDBCreatedAndAvailable();
  bool StartUp();
  void TmrMaintenanceRoutinesFired();
  void MaintenanceRoutines();
  void ServiceStop();

  // Listening address in place of every local address, and a port in place of the URL's (0: ephemeral).
  void SetBindingOverride(std::string address, int port);

  // State.
  int HttpPort() const;
  bool HttpServerActive() const;
  TLmrEventStaging& Staging() { return *FStaging; }
  const std::string& EndpointConfigServerSidePath() const { return FEndpointConfigPath; }
  TLmrUploadLedger* UploadLedger() { return FUploadLedger.get(); }

protected:
  void StartUpTimerFired() override { TmrStartUpTimer(); }
  void MaintenanceTimerFired(TDebugServiceThread&) override { TmrMaintenanceRoutinesFired(); }

private:
  std::string FEndpointConfigPath;
  std::unique_ptr<TLmrEventStaging> FStaging;
  std::unique_ptr<TLmrUploadLedger> FUploadLedger;
  std::unique_ptr<TLmrEventUploadHandler> FHandler;
  std::unique_ptr<platform::THttpServer> FHttpServer;

  std::string FCertFilePath, FKeyFilePath;
  int FStagingTickCounter = 0;
  int FBulkExportTickCounter = 0;

  bool FHasBindingOverride = false;
  std::string FBindAddressOverride;
  int FPortOverride = 0;
};

}  // namespace lmr
