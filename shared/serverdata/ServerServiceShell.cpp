#include "ServerServiceShell.h"

#include <algorithm>
#include <filesystem>

#include "Clock.h"
#include "ConfigEndpoint.h"
#include "ConfigServer.h"
#include "DBRoutinesLib.h"
#include "Debug.h"
#include "LmrConfigDatabaseHandler.h"
#include "LmrEndpointJSONConfig.h"
#include "LmrLibFiles.h"
#include "LmrLibSystem.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrServerJSONConfig.h"
#include "ProcessTable.h"

namespace lmr {

namespace {
constexpr int64_t kLongestWaitMs = 1000;
}  // namespace

TServerServiceShell::TServerServiceShell(const char* serviceName, const char* displayName,
                                         platform::TPlatform platform, std::string programFolder,
                                         int64_t firstStartUpDelayMs)
    : TServiceModule(serviceName),
      FPlatform(platform),
      FProgramFolder(std::move(programFolder)),
      FDisplayName(displayName),
      FFirstStartUpDelayMs(firstStartUpDelayMs) {}

TServerServiceShell::~TServerServiceShell() = default;

void TServerServiceShell::Start(bool& started) {
  auto& dbg = DebugSettings();
  dbg.TraceOn = true;
  dbg.ProgramName = FDisplayName;
  dbg.EventSource = "LmrServer";
  dbg.EventLogOn = true;
  InitialiseDebugOutput();
  if (FProgramFolder.empty())
    FProgramFolder = std::filesystem::path(GetThisModuleFileName()).parent_path().string();
  if (!LoadServerJSONConfigFile()) {
    // nothing can run without the bootstrap settings; the service manager sees the failure
    started = false;
    return;
  }
  started = true;
  ArmStartUpTimer(FFirstStartUpDelayMs);
}

bool TServerServiceShell::LoadServerJSONConfigFile() {
  FServerConfig = std::make_unique<TLmrServerJSONConfig>(*FPlatform.Protector);
  std::string error;
  FServerConfig->LoadFromFile(JoinPath(FProgramFolder, kServerConfigFileName), error);
  if (!error.empty()) {
    ReportFailure("TUniMainModule.LoadServerJSONConfigFile: ", error);
    return false;
  }
  return true;
}

void TServerServiceShell::Execute(TDebugServiceThread& thread) {
  while (!thread.Terminated()) {
    const int64_t now = FPlatform.Clock->TickMs();
    if (FStartUpTimerInterval >= 0 && now >= FStartUpTimerDue) {
      FStartUpTimerInterval = -1;
      StartUpTimerFired();
      continue;
    }
    if (FMaintenanceTimerEnabled && now >= FMaintenanceTimerDue) {
      FMaintenanceTimerEnabled = false;
      MaintenanceTimerFired(thread);
      continue;
    }
    int64_t wait = kLongestWaitMs;
    if (FStartUpTimerInterval >= 0) wait = std::min(wait, FStartUpTimerDue - now);
    if (FMaintenanceTimerEnabled) wait = std::min(wait, FMaintenanceTimerDue - now);
    thread.WaitForRequest(std::max<int64_t>(wait, 1));
  }
}

void TServerServiceShell::ArmStartUpTimer(int64_t intervalMs) {
  FStartUpTimerInterval = intervalMs;
  FStartUpTimerDue = FPlatform.Clock->TickMs() + intervalMs;
}

void TServerServiceShell::ArmMaintenanceTimer(int64_t delayMs) {
  FMaintenanceTimerEnabled = true;
  FMaintenanceTimerDue = FPlatform.Clock->TickMs() + delayMs;
}

void TServerServiceShell::StopTimers() {
  FMaintenanceTimerEnabled = false;
  FStartUpTimerInterval = -1;
}

std::string TServerServiceShell::ServiceAccountText() const {
  std::string user, domain;
  if (GetProcessUserAndDomain(*FPlatform.Processes, FPlatform.Processes->CurrentPid(), user, domain))
    return domain + "\\" + user;
  return "";
}

void TServerServiceShell::PrepareDataFolder() {
  FDataFolder = JoinPath(GetSpecialFolderPath(CSIDL_COMMON_APPDATA), "Lumarel/LmrData");
  std::filesystem::create_directories(FDataFolder);
  FAccountText = ServiceAccountText();
}

bool TServerServiceShell::OpenConfigDatabase(bool create, std::string& error) {
  return OpenLmrConfigDatabase(FLmrConfigDBConnRW, FLmrConfigDBConnRO, *FServerConfig, error, create, FProgramFolder,
                               *FPlatform.Clock);
}

bool TServerServiceShell::OpenLogDatabase(bool create, std::string& error) {
  return OpenLmrLogDatabase(FLmrLogDBConnRW, FLmrLogDBConnRO, *FServerConfig, error, create, FProgramFolder,
                            *FPlatform.Clock);
}

bool TServerServiceShell::DatabasesConnected() const {
  return FLmrConfigDBConnRO.Connected() && FLmrConfigDBConnRW.Connected() && FLmrLogDBConnRO.Connected() &&
         FLmrLogDBConnRW.Connected();
}

void TServerServiceShell::MakeDatabaseHandlers() {
  FLmrConfigDatabaseHandler =
      std::make_unique<TLmrConfigDatabaseHandler>(FLmrConfigDBConnRO.Conn(), FLmrConfigDBConnRW.Conn());
  FLmrLogDatabaseHandler = std::make_unique<TLmrLogDatabaseHandler>(FLmrLogDBConnRO, FLmrLogDBConnRW);
}

void TServerServiceShell::ReadServerProperties() {
  FConfigServer = std::make_unique<TConfigServer>(FLmrConfigDBConnRO.Conn());
  FConfigEndpoint = std::make_unique<TConfigEndpoint>(FLmrConfigDBConnRO.Conn());
  FLmrEndpointJSONConfig = std::make_unique<TLmrEndpointJSONConfig>(FProgramFolder);
  std::string error;
  FLmrEndpointJSONConfig->FromJSON(FConfigEndpoint->ToJSON(), error);
  if (!error.empty()) ReportFailure("Startup _LmrEndpointJSONConfig.FromJson", error);
}

void TServerServiceShell::CloseDatabases() {
  FLmrLogDatabaseHandler.reset();
  FLmrConfigDatabaseHandler.reset();
  FConfigEndpoint.reset();
  FLmrEndpointJSONConfig.reset();
  FConfigServer.reset();
  FLmrConfigDBConnRO.Disconnect();
  FLmrConfigDBConnRW.Disconnect();
  FLmrLogDBConnRO.Disconnect();
  FLmrLogDBConnRW.Disconnect();
}

void TServerServiceShell::FilterCertificateMessages() {
  auto& dbg = DebugSettings();
  const std::string certMask = "*Could not load certificate*";
  if (std::find(dbg.ExcludedMessages.begin(), dbg.ExcludedMessages.end(), certMask) == dbg.ExcludedMessages.end())
    dbg.ExcludedMessages.push_back(certMask);
}

void TServerServiceShell::ApplyServerTraceSettings(TConfigServer& properties, const char* traceSwitch) {
  auto& dbg = DebugSettings();
  dbg.TraceOn = properties.GetPropertyAsBoolean(traceSwitch, false);
  dbg.EventLogOn = true;
  dbg.RepeatFilterOn = true;
  dbg.RepeatFilterTimeoutSec = 300;
  dbg.HideEnteringLeaving = properties.GetPropertyAsBoolean("DebugEnterLeaveDisabled", true);
  InitialiseDebugOutput();
}

}  // namespace lmr
