#include "LmrWebServiceSvc.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "Clock.h"
#include "ConfigEndpoint.h"
#include "ConfigServer.h"
#include "DBRoutinesLib.h"
#include "Debug.h"
#include "EndpointConfigFile.h"
#include "HttpServer.h"
#include "LmrConfigDatabaseHandler.h"
#include "LmrEndpointJSONConfig.h"
#include "LmrEvent.h"
#include "LmrEventStaging.h"
#include "LmrEventUploadHandler.h"
#include "LmrUploadLedger.h"
#include "LmrLib.h"
#include "LmrLibSystem.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrServerJSONConfig.h"
#include "TimeZone.h"
#include "WebServiceFileLib.h"

namespace lmr {

using namespace text;

namespace {

constexpr int64_t kStartUpFirstDelayMs = 500;
constexpr int64_t kStartUpRetryMs = 10000;
constexpr int64_t kMaintenanceIntervalMs = 1000;
constexpr int kDefaultHttpPort = 86;
constexpr int kDefaultStagingInterval = 5;
constexpr int kDefaultStagingMaxFiles = 1000;

bool MentionsCertificateTrouble(const std::string& message) {
  return ContainsText(message, "SSL Key File Missing") || ContainsText(message, "SSL Cert File Missing") ||
         ContainsText(message, "Could not load certificate");
}

}  // namespace

TWebServiceAddress ParseWebServiceURL(const std::string& url) {
  const std::string text = Trim(url);
  const size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) throw std::invalid_argument("Invalid URL");
  TWebServiceAddress a;
  a.Scheme = LowerCase(text.substr(0, schemeEnd));
  std::string authority = text.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string portText;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) throw std::invalid_argument("Invalid URL");
    a.Host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') portText = authority.substr(close + 2);
  } else {
    const size_t colon = authority.rfind(':');
    a.Host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (portText.empty()) {
    a.Port = a.Scheme == "http" ? 80 : a.Scheme == "https" ? 443 : 0;
  } else {
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), ::isdigit))
      throw std::invalid_argument("Invalid URL");
    a.Port = std::stoi(portText);
    if (a.Port > 65535) throw std::invalid_argument("Invalid URL");
  }
  return a;
}

int EffectiveStagingInterval(int configured) {
  if (configured == -1) return -1;
  if (configured >= 1 && configured <= 60) return configured;
  return kDefaultStagingInterval;
}

TLmrWebServiceSvc::TLmrWebServiceSvc(platform::TPlatform platform, std::string programFolder)
    : TServerServiceShell(kWebServiceName, kWebServiceDisplayName, platform, std::move(programFolder),
                          kStartUpFirstDelayMs),
      FStaging(std::make_unique<TLmrEventStaging>(*platform.Clock, *platform.Zone)) {}

TLmrWebServiceSvc::~TLmrWebServiceSvc() { ServiceStop(); }

void TLmrWebServiceSvc::SetBindingOverride(std::string address, int port) {
  FHasBindingOverride = true;
  FBindAddressOverride = std::move(address);
  FPortOverride = port;
}

int TLmrWebServiceSvc::HttpPort() const { return FHttpServer ? FHttpServer->Port() : 0; }
bool TLmrWebServiceSvc::HttpServerActive() const { return FHttpServer && FHttpServer->Running(); }

void TLmrWebServiceSvc::Execute(TDebugServiceThread& thread) {
  UOutputDebugString("execute");
  TServerServiceShell::Execute(thread);
}

void TLmrWebServiceSvc::TmrStartUpTimer() {
  DisableStartUpTimer();
  if (CheckLmrDBCreatedAndAvailable()) {
    if (!StartUp()) FatalError();
    return;
  }
  WriteErrorOrDiagnosticEntry("Startup: Waiting for Lmr Database to be installed...", etInformation, 1);
  ArmStartUpTimer(kStartUpRetryMs);
}

bool TLmrWebServiceSvc::CheckLmrDBCreatedAndAvailable() {
  try {
    std::string error;
    CheckPGDBAvailable(*FServerConfig, error);
    if (!error.empty()) {
      WriteErrorOrDiagnosticEntry(
          "CheckLmrDBCreatedAndAvailable: Cannot open PG Default database. Check that PostgreSQL is installed and "
          "with the correct password. Retrying...",
          etWarning, 1);
      return false;
    }
    if (!OpenConfigDatabase(false, error) || !error.empty()) {
      ReportFailure("TLmrDBServiceSvc.OpenAndCreateLmrDatabases1", error, etError, " Error:");
      return false;
    }
    if (!OpenLogDatabase(false, error) || !error.empty()) {
      ReportFailure("TLmrDBServiceSvc.OpenAndCreateLmrDatabases1", error, etError, " Error:");
      return false;
    }
    if (DatabasesConnected()) {
      MakeDatabaseHandlers();
      return true;
    }
    ReportFailure("TLmrWebServiceSvc.CheckLmrDBCreatedAndAvailable", "Unable to open Lmr database", etWarning,
                  " Warning: ");
    return false;
  } catch (const std::exception& e) {
    ReportException("CheckLmrDBCreatedAndAvailable", e);
    return false;
  }
}

bool TLmrWebServiceSvc::StartUp() {
  UOutputDebugString("startup");
  try {
    const std::string banner =
        std::filesystem::path(GetThisModuleFileName()).filename().string() + " " + GetAppVersionString(*FPlatform.Versions);
    FStaging->InitialiseStrings();

    PrepareDataFolder();
    FEndpointConfigPath = JoinPath(FDataFolder, kEndpointConfigServerSideFileName);

    auto& dbg = DebugSettings();
    dbg.ProgramName = kWebServiceDisplayName;
    dbg.EventSource = "LmrServer";
    FilterCertificateMessages();

    ReadServerProperties();
    FStaging->InitialiseBulkExport(std::make_unique<TConfigBulkExport>(FLmrConfigDBConnRO.Conn()));

    ApplyServerTraceSettings(*FConfigServer, "WebServiceDebugEnabled");

    const TWebServiceAddress address = ParseWebServiceURL(FConfigEndpoint->GetPropertyAsString("LmrWebServiceURL"));

    FCertFilePath = FServerConfig->FSSLCertFilePath;
    if (!FCertFilePath.empty() && FCertFilePath.find('/') == std::string::npos)
      FCertFilePath = JoinPath(FProgramFolder, FCertFilePath);
    FKeyFilePath = FServerConfig->FSSLKeyFilePath;
    if (!FKeyFilePath.empty() && FKeyFilePath.find('/') == std::string::npos)
      FKeyFilePath = JoinPath(FProgramFolder, FKeyFilePath);

    const std::string stagingFolder = FConfigServer->GetPropertyAsString("WebServiceStagingFileFolder", FDataFolder);
    const int maxFiles = FConfigServer->GetPropertyAsInteger("WebServiceStagingFileFolderMaxFiles", kDefaultStagingMaxFiles);
    const int configured = FConfigServer->GetPropertyAsInteger("WebServiceStagingFileInterval", kDefaultStagingInterval);
    const int interval = EffectiveStagingInterval(configured);
    if (configured > 0)
      WriteErrorOrDiagnosticEntry("StartUp Info: Staging File Interval: " + std::to_string(interval), etInformation, 1);
    // Stored uploads are remembered for the retry cache's age; the rows of staging files still
    // here (the last run may have stopped between a row and its key) count as stored.
    FUploadLedger = std::make_unique<TLmrUploadLedger>();
    const int64_t nowMs = FPlatform.Clock->NowUtcMs();
    FUploadLedger->Open(JoinPath(FDataFolder, "UploadLedger"), FLmrEndpointJSONConfig->FLmrHubRetryCacheFileMaxAge,
                        nowMs);
    {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(stagingFolder, ec)) {
        if (entry.path().filename().string().rfind(std::string(kEventsStagingFileName) + "_", 0) != 0) continue;
        std::string text;
        if (entry.is_regular_file(ec) && ReadWholeFile(entry.path().string(), text))
          FUploadLedger->AddStagingFileRows(text, nowMs);
      }
    }
    FStaging->StartStaging(stagingFolder, interval, maxFiles);

    std::string writeError;
    // The one rendering of config_endpoint that the administration application publishes too.
    if (WriteEndpointConfigFile(FEndpointConfigPath, FConfigEndpoint->ToJSON(), writeError))
      WriteErrorOrDiagnosticEntry("Startup _LmrEndpointJSONConfig.ToJson Info: Created endpoint config JSON file " +
                                      FEndpointConfigPath + " for distribution to endpoints.",
                                  etDiagnostic, 1);
    else
      WriteErrorOrDiagnosticEntry("Startup _LmrEndpointJSONConfig.ToJson Warning: Failed to create endpoint config "
                                  "JSON file " +
                                      FEndpointConfigPath + " for distribution to endpoints.",
                                  etWarning, 1);

    FStagingTickCounter = 0;
    FBulkExportTickCounter = 0;

    FHandler = std::make_unique<TLmrEventUploadHandler>(
        *FLmrEndpointJSONConfig, TEventAlertThresholds::FromConfigServer(*FConfigServer), *FStaging,
        FEndpointConfigPath,
        [this](const TLmrEvent& event) {
          // The log connection is opened again when it was lost (the server restarted).
          if (!FLmrLogDatabaseHandler) return false;
          if (!FLmrLogDBConnRW.Connected() && !ConnectToLmrLogDatabase(*FServerConfig, FLmrLogDBConnRW)) return false;
          if (FLmrLogDatabaseHandler->StoreComputerConfigDataInDB(event)) return true;
          return !FLmrLogDBConnRW.Connected() && ConnectToLmrLogDatabase(*FServerConfig, FLmrLogDBConnRW) &&
                 FLmrLogDatabaseHandler->StoreComputerConfigDataInDB(event);
        },
        *FPlatform.Clock, *FPlatform.Zone);
    FHandler->SetUploadLedger(FUploadLedger.get());

    platform::THttpServerOptions options;
    options.BindAddress = "0.0.0.0";
    options.Port = static_cast<uint16_t>(address.Port == 0 ? kDefaultHttpPort : address.Port);
    options.Threads = std::max(4, static_cast<int>(std::min(16u, std::thread::hardware_concurrency())));
    options.LoopPerThread = true;
    if (FHasBindingOverride) {
      options.BindAddress = FBindAddressOverride;
      options.Port = static_cast<uint16_t>(FPortOverride);
    }
    if (SameText(address.Scheme, "https")) {
      if (!FileExists(FCertFilePath))
        WriteErrorOrDiagnosticEntry("Startup Error: SSL Cert File Missing: " + FCertFilePath, etError, 1);
      if (!FileExists(FKeyFilePath))
        WriteErrorOrDiagnosticEntry("Startup Error: SSL Key File Missing: " + FKeyFilePath, etError, 1);
      options.UseTls = true;
      options.CertFile = FCertFilePath;
      options.KeyFile = FKeyFilePath;
    }
    TLmrEventUploadHandler* handler = FHandler.get();
    FHttpServer = std::make_unique<platform::THttpServer>(
        options, [handler](const platform::THttpRequest& request, platform::THttpResponse& response) {
          handler->ProcessHTTPServerCommandGet(request, response);
        });
    std::string serverError;
    if (!FHttpServer->Start(serverError)) {
      FHttpServer.reset();
      if (options.UseTls && (ContainsText(serverError, "certificate") || ContainsText(serverError, "key") ||
                             ContainsText(serverError, "PEM") || ContainsText(serverError, "No such file")))
        throw std::runtime_error("Could not load certificate or key file: " + serverError);
      throw std::runtime_error(serverError);
    }
    ArmMaintenanceTimer(kMaintenanceIntervalMs);
    WriteErrorOrDiagnosticEntry(banner + " Started. OS Version: " + GetWindowsProductName(*FPlatform.SystemInfo),
                                etInformation, 1);
    return true;
  } catch (const std::exception& e) {
    if (MentionsCertificateTrouble(e.what()))
      ReportException("Startup", e, etWarning, " Warning: ");
    else
      ReportException("Startup", e);
    return false;
  }
}

void TLmrWebServiceSvc::TmrMaintenanceRoutinesFired() {
  DisableMaintenanceTimer();
  try {
    MaintenanceRoutines();
  } catch (const std::exception& e) {
    ReportException("tmrMaintenanceRoutinesFired", e, etWarning);
  }
  ArmMaintenanceTimer(kMaintenanceIntervalMs);
}

void TLmrWebServiceSvc::MaintenanceRoutines() {
  TEnterLeave enterLeave("MaintenanceRoutines");
  try {
    ++FStagingTickCounter;
    ++FBulkExportTickCounter;
    const int interval = FStaging->StagingInterval();
    if (FStagingTickCounter > interval && interval > 0) {
      FStagingTickCounter = 0;
      FStaging->CheckStagingFileStatus();
    }
    if (FBulkExportTickCounter > 1) {
      FBulkExportTickCounter = 0;
      FStaging->CheckBulkExportStatus();
    }
    if (FUploadLedger) FUploadLedger->Expire(FPlatform.Clock->NowUtcMs());
  } catch (const std::exception& e) {
    ReportException("MaintenanceRoutines:", e, etWarning);
  }
}

void TLmrWebServiceSvc::Stop(bool& stopped) {
  stopped = true;
  ServiceStop();
}

void TLmrWebServiceSvc::ServiceStop() {
  try {
    StopTimers();
    if (FHttpServer) {
      UOutputDebugString("stop");
      FHttpServer->Stop();
      FHttpServer.reset();
    }
    FHandler.reset();
    FUploadLedger.reset();
    CloseDatabases();
  } catch (const std::exception& e) {
    ReportException("ServiceStop", e);
  }
}

}  // namespace lmr
