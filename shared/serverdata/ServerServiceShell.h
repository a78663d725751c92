#pragma once
// The shell both server services share: the bootstrap settings read at start, a start-up timer
// tried again until the databases answer, then a maintenance timer; the data folder, the two
// databases' connections and handlers, and the server and endpoint properties. Each service says
// what its timers do; main() hands in the one platform bundle.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "DebugService.h"
#include "LmrDBConnection.h"
#include "Platform.h"

namespace lmr {

class TConfigEndpoint;
class TConfigServer;
class TLmrConfigDatabaseHandler;
class TLmrEndpointJSONConfig;
class TLmrLogDatabaseHandler;
class TLmrServerJSONConfig;

class TServerServiceShell : public TServiceModule {
public:
  // programFolder empty: the folder of the executable, found at start.
  TServerServiceShell(const char* serviceName, const char* displayName, platform::TPlatform platform,
                      std::string programFolder, int64_t firstStartUpDelayMs);
  ~TServerServiceShell() override;

  // Trace on, then the bootstrap settings; without them the service refuses to start.
  void Start(bool& started) override;
  bool HasExecuteHandler() const override { return true; }
  // Runs the two timers until the thread is told to end.
  void Execute(TDebugServiceThread& thread) override;

  bool LoadServerJSONConfigFile();
  // Called when the service cannot go on; main() ends the program non-zero.
  void SetFatalErrorCallback(std::function<void()> callback) { FOnFatalError = std::move(callback); }

  int64_t StartUpTimerInterval() const { return FStartUpTimerInterval; }  // -1: disabled
  bool MaintenanceTimerEnabled() const { return FMaintenanceTimerEnabled; }

  const platform::TPlatform& Platform() const { return FPlatform; }
  const std::string& ProgramFolder() const { return FProgramFolder; }
  const TLmrServerJSONConfig* ServerConfig() const { return FServerConfig.get(); }
  // Valid after start-up (main thread only).
  const std::string& DataFolder() const { return FDataFolder; }
  TConfigServer* ConfigServer() { return FConfigServer.get(); }
  TConfigEndpoint* ConfigEndpoint() { return FConfigEndpoint.get(); }
  const TLmrEndpointJSONConfig* EndpointConfig() const { return FLmrEndpointJSONConfig.get(); }
  TLmrConfigDatabaseHandler* ConfigDatabaseHandler() { return FLmrConfigDatabaseHandler.get(); }
  TLmrLogDatabaseHandler* LogDatabaseHandler() { return FLmrLogDatabaseHandler.get(); }

protected:
  // Each timer is off when its handler is called; the handler arms it again when it should run again.
  virtual void StartUpTimerFired() = 0;
  virtual void MaintenanceTimerFired(TDebugServiceThread& thread) = 0;

  void ArmStartUpTimer(int64_t intervalMs);
  void ArmMaintenanceTimer(int64_t delayMs);
  void StopTimers();
  void DisableStartUpTimer() { FStartUpTimerInterval = -1; }
  void DisableMaintenanceTimer() { FMaintenanceTimerEnabled = false; }
  void FatalError() {
    if (FOnFatalError) FOnFatalError();
  }

  // "<domain>\<user>" of the account the service runs under (empty when unknown).
  std::string ServiceAccountText() const;
  // FDataFolder: Lumarel/LmrData under the common application data, made when missing (throws when it
  // cannot be); FAccountText with it.
  void PrepareDataFolder();
  // Both connections of one database with the bootstrap settings (create: the database and its tables
  // are made when missing); false or a non-empty error when they could not be opened.
  bool OpenConfigDatabase(bool create, std::string& error);
  bool OpenLogDatabase(bool create, std::string& error);
  bool DatabasesConnected() const;  // all four connections open
  // The two database handlers over the open connections.
  void MakeDatabaseHandlers();
  // The server and endpoint properties from the configuration database, and the endpoint settings
  // read from them (a failure to read them is reported, and start-up goes on).
  void ReadServerProperties();
  // Handlers and properties freed, then the four connections closed.
  void CloseDatabases();
  // Certificate-loading noise is kept out of the log.
  static void FilterCertificateMessages();
  // The trace settings once the server properties are readable: trace by the given switch, event
  // log on, repeat filter of five minutes, enter/leave lines as the properties say.
  static void ApplyServerTraceSettings(TConfigServer& properties, const char* traceSwitch);

  platform::TPlatform FPlatform;
  std::string FProgramFolder;
  std::unique_ptr<TLmrServerJSONConfig> FServerConfig;
  std::string FDataFolder;
  std::string FAccountText;
  TLmrDBConnection FLmrConfigDBConnRO, FLmrConfigDBConnRW, FLmrLogDBConnRO, FLmrLogDBConnRW;
  std::unique_ptr<TLmrConfigDatabaseHandler> FLmrConfigDatabaseHandler;
  std::unique_ptr<TLmrLogDatabaseHandler> FLmrLogDatabaseHandler;
  std::unique_ptr<TConfigServer> FConfigServer;
  std::unique_ptr<TConfigEndpoint> FConfigEndpoint;
  std::unique_ptr<TLmrEndpointJSONConfig> FLmrEndpointJSONConfig;

private:
  const char* FDisplayName;
  int64_t FFirstStartUpDelayMs;
  int64_t FStartUpTimerInterval = -1;
  int64_t FStartUpTimerDue = 0;
  bool FMaintenanceTimerEnabled = false;
  int64_t FMaintenanceTimerDue = 0;
  std::function<void()> FOnFatalError;
};

}  // namespace lmr
