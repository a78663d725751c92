#include "LmrDBServiceSvc.h"

#include "CrashReportEntry.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Clock.h"
#include "ConfigEndpoint.h"
#include "ConfigServer.h"
#include "DBRoutinesLib.h"
#include "LmrLibFiles.h"
#include "LmrReaderRole.h"
#include "Debug.h"
#include "LmrConfigDatabaseHandler.h"
#include "LmrDateConvLib.h"
#include "LmrEndpointJSONConfig.h"
#include "LmrLib.h"
#include "LmrLibSystem.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrServerJSONConfig.h"
#include "ProcessMetrics.h"
#include "ReportTemplateInstall.h"

namespace fs = std::filesystem;

namespace lmr {

namespace {

constexpr int64_t kStartUpFirstDelayMs = 1000;
constexpr int64_t kStartUpRetryMs = 10000;
constexpr int64_t kLoopStartDelayMs = 1000;
constexpr int kMinEventRetentionDays = 90;
constexpr int kMinSummaryRetentionDays = 365;
constexpr const char* kBugReportFiles[] = {"Lmrdbservicebugreport.txt", "Lmrwebservicebugreport.txt",
                                           "bugreport.txt"};

}  // namespace

TLmrDBServiceSvc::TLmrDBServiceSvc(platform::TPlatform platform, std::string programFolder)
    : TServerServiceShell(kDBServiceName, kDBServiceDisplayName, platform, std::move(programFolder),
                          kStartUpFirstDelayMs) {
  FLoop.SetTaskAction(TDBServiceTask::BugReports, [this] {
    for (const char* name : kBugReportFiles) CheckForBugReport(JoinPath(FProgramFolder, name));
  });
  FLoop.SetTaskAction(TDBServiceTask::DataRetention, [this] { CheckDataRetentionPeriods(); });
}

TLmrDBServiceSvc::~TLmrDBServiceSvc() { ServiceStop(); }

bool TLmrDBServiceSvc::tmrStartUpTimer() {
  DisableStartUpTimer();
  std::string error;
  CheckPGDBAvailable(*FServerConfig, error);
  if (!error.empty()) {
    WriteErrorOrDiagnosticEntry("Startup: Waiting for Lmr Database to be installed... Error text:" + error,
                                etInformation, 1);
    ArmStartUpTimer(kStartUpRetryMs);
    return false;
  }
  if (!StartUp()) FatalError();
  return true;
}

bool TLmrDBServiceSvc::StartUp() {
  TEnterLeave enterLeave("StartUp");
  try {
    DisableMaintenanceTimer();
    FStopLoop = false;
    const std::string banner =
        fs::path(GetThisModuleFileName()).filename().string() + " " + GetAppVersionString(*FPlatform.Versions);
    UOutputDebugString("startup");
    InitialiseLmrFormatSettings(true, false);

    PrepareDataFolder();
    FDumpFileBasePath = JoinPath(FDataFolder, "FileEventsStagingFileOnErrorDump.txt");
    FStagingFolder = FDataFolder;
    auto& dbg = DebugSettings();
    dbg.ProgramName = kDBServiceDisplayName;
    dbg.EventSource = "LmrServer";
    FReportsFolder = JoinPath(FDataFolder, "Reports");
    // The event-log message file has no counterpart here: syslog needs no registration.

    if (!OpenLmrDatabasesAndCreateLmrTablesIfMissing()) {
      WriteErrorOrDiagnosticEntry("Failed to open Lmr databases. Startup aborted. ", etError, 1);
      return false;
    }
    MakeDatabaseHandlers();
    ReadServerProperties();
    FilterCertificateMessages();
    ApplyServerTraceSettings(*FConfigServer, "DBServiceDebugEnabled");

    for (auto task : {TDBServiceTask::BugReports, TDBServiceTask::UXAlertChecks, TDBServiceTask::DXRollingSummaries,
                      TDBServiceTask::UXPeriodicSummaries, TDBServiceTask::DXReportWriter,
                      TDBServiceTask::DXRecipientChecks})
      FLoop.ResetCounter(task);

    FEventRetentionDays =
        std::max(kMinEventRetentionDays, FConfigServer->GetPropertyAsInteger("DBServiceDEXEventLogRetentionPeriod", 0));
    FSummaryRetentionDays = std::max(
        kMinSummaryRetentionDays, FConfigServer->GetPropertyAsInteger("DBServiceDEXSummariesRetentionPeriod", 0));

    const std::string stagingFolder = FConfigServer->GetPropertyAsString("WebServiceStagingFileFolder", "");
    if (!stagingFolder.empty()) {
      try {
        fs::create_directories(stagingFolder);
        FStagingFolder = stagingFolder;
      } catch (const std::exception&) {
        WriteErrorOrDiagnosticEntry("StartUp Warning: Cannot create staging file folder: " + stagingFolder, etWarning,
                                    1);
      }
    }
    // No WMI service on this platform: nothing to check.
    InstallShippedReportTemplates(JoinPath(FProgramFolder, "Reports"), FReportsFolder);

    TWorkerContext context;
    context.Settings = FServerConfig.get();
    context.AppExePath = FProgramFolder;
    context.StagingFolder = FStagingFolder;
    context.DumpFileBasePath = FDumpFileBasePath;
    context.ReportsFolder = FReportsFolder;
    context.Clock = FPlatform.Clock;
    context.Zone = FPlatform.Zone;
    FLoop.SetContext(context);

    ArmMaintenanceTimer(kLoopStartDelayMs);
    FStartUpDone = true;
    WriteErrorOrDiagnosticEntry(banner + " Started. OS Version: " + GetWindowsProductName(*FPlatform.SystemInfo),
                                etInformation, 1);
    return true;
  } catch (const std::exception& e) {
    ReportException("Startup", e);
    return false;
  }
}

bool TLmrDBServiceSvc::OpenLmrDatabasesAndCreateLmrTablesIfMissing() {
  auto openBoth = [this](bool create, const std::string& routine) {
    std::string error;
    OpenConfigDatabase(create, error);
    if (!error.empty()) ReportFailure(routine, error, etError, " Error:");
    error.clear();
    OpenLogDatabase(create, error);
    if (!error.empty()) ReportFailure(routine, error, etError, " Error:");
  };
  // The role that user SQL logs in as, set up on every open (its password follows the settings).
  // Before it, a log database made by an older version is brought up to the shipped definitions.
  auto readerRole = [this] {
    std::string error;
    if (!UpgradeLmrLogDatabase(FLmrLogDBConnRW, FProgramFolder, error)) {
      ReportFailure("TLmrDBServiceSvc.OpenAndCreateLmrDatabases", error, etError, " Error:");
      return false;
    }
    if (!EnsureLogReaderRole(*FServerConfig, FLmrLogDBConnRW.Conn(), error))
      ReportFailure("TLmrDBServiceSvc.OpenAndCreateLmrDatabases", error, etError, " Error:");
    return true;
  };
  openBoth(false, "TLmrDBServiceSvc.OpenAndCreateLmrDatabases1");
  if (DatabasesConnected()) return readerRole();
  WriteErrorOrDiagnosticEntry(
      "TLmrDBServiceSvc.OpenAndCreateLmrDatabases Error: Unable to open database Lmr databases. \r\n Trying to create "
      "them.\r\n" +
          platform::CurrentCallStack(),
      etWarning, 1);
  openBoth(true, "TLmrDBServiceSvc.OpenAndCreateLmrDatabases2");
  if (DatabasesConnected()) return readerRole();
  openBoth(false, "TLmrDBServiceSvc.OpenAndCreateLmrDatabases3");
  return DatabasesConnected() && readerRole();
}

void TLmrDBServiceSvc::ExecuteMaintenanceRoutinesLoop(TDebugServiceThread& thread) {
  FLooping = true;
  while (!FStopLoop && !thread.Terminated()) {
    try {
      FLoop.MaintenanceRoutines();
    } catch (const std::exception& e) {
      // A failed pass never ends the loop.
      ReportException("ExecuteMaintenanceRoutinesLoop", e, etWarning);
    }
    for (int step = 0; step < 10 && !FStopLoop; ++step)
      if (thread.WaitForRequest(100)) break;
  }
  FLooping = false;
}

void TLmrDBServiceSvc::CheckForBugReport(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  std::string text, error;
  ReadFileWhole(path, text, error);  // an unreadable report is logged empty and removed, as before
  WriteCrashReportEntry(text);
  if (!fs::remove(path, ec) || ec)
    WriteErrorOrDiagnosticEntry("Failed to delete bug report: \r\n" + path, etDiagnostic, 1);
}

void TLmrDBServiceSvc::CheckDataRetentionPeriods() {
  if (!FLmrLogDatabaseHandler) return;
  const auto purge = [this] {
    const TDateTime now = NowLocalDateTime();
    TDateTime purgeDate = now - static_cast<double>(FEventRetentionDays);
    // Each purge is one statement in its own transaction, which a stop cancels whole; after a stop
    // no other starts.
    FLmrLogDatabaseHandler->PurgeOldUXEventsLogTables(purgeDate);
    if (FStopLoop) return;
    FLmrLogDatabaseHandler->PurgeOldComputerConfigLogTables(purgeDate);
    if (FStopLoop) return;
    FLmrLogDatabaseHandler->PurgeOldAlertTables(purgeDate);
    if (FStopLoop) return;
    FLmrLogDatabaseHandler->PurgeOldUXSummaries(now - static_cast<double>(FSummaryRetentionDays));
  };
  // The purges run on the service's own log connections; one lost since the last pass (a server
  // restart) is opened again and the purges run once more.
  const auto reconnect = [this] {
    if (FStopLoop) return false;
    bool ok = true;
    for (TLmrDBConnection* c : {&FLmrLogDBConnRW, &FLmrLogDBConnRO})
      if (!c->Connected()) {
        WriteErrorOrDiagnosticEntry("CheckDataRetentionPeriods Warning: Database connection lost, reconnecting",
                                    etWarning, 1);
        ok = ConnectToLmrLogDatabase(*FServerConfig, *c) && ok;
      }
    return ok;
  };
  if (!reconnect()) return;
  purge();
  if (!FLmrLogDBConnRW.Connected() && reconnect()) purge();
}

void TLmrDBServiceSvc::ServicePause() { UOutputDebugString("pause"); }

void TLmrDBServiceSvc::ServiceContinue() {
  UOutputDebugString("continue");
  StartUp();
}

void TLmrDBServiceSvc::Stop(bool& stopped) {
  stopped = true;
  ServiceStop();
}

void TLmrDBServiceSvc::StopRequested() {
  FStopLoop = true;
  // Start-up runs to its end (the stop follows it); only the work after it is cancelled.
  if (!FStartUpDone) return;
  for (TLmrDBConnection* c : {&FLmrLogDBConnRW, &FLmrLogDBConnRO, &FLmrConfigDBConnRW, &FLmrConfigDBConnRO})
    c->CancelForStop();
}

void TLmrDBServiceSvc::ServiceStop() {
  try {
    if (FStartUpDone) UOutputDebugString("stop");
    FLoop.StopWorkerThreads();
    FStopLoop = true;
    StopTimers();
    // The workers share the bootstrap settings: they end before anything is freed.
    FLoop.WaitForWorkerThreads();
    CloseDatabases();
    FStartUpDone = false;
  } catch (const std::exception& e) {
    ReportException("ServiceStop", e, etWarning);
  }
}

}  // namespace lmr
