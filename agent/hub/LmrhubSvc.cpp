#include "LmrhubSvc.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Clock.h"
#include "Debug.h"
#include "HttpServer.h"
#include "LmrAgentLib.h"
#include "LmrEventLogHelper.h"
#include "LmrLib.h"
#include "LmrLibFiles.h"
#include "LmrLibSystem.h"
#include "PerfSource.h"
#include "Ports.h"
#include "ProcessTable.h"
#include "SessionManager.h"
#include "SessionStatusTable.h"
#include "SystemInfo.h"
#include "VersionInfo.h"
#include "WinVersion.h"

namespace lmr {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kStartDelayMs = 100;
constexpr const char* kHubExeName = "Lmrhub";

void CreateFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error("Cannot create folder " + folder + ": " + ec.message());
}

}  // namespace

int64_t UploadTimerIntervalMs(int uploadIntervalSec) {
  return std::max<int64_t>(static_cast<int64_t>(uploadIntervalSec) * 1000, 10000);
}

int64_t MaintenanceTimerIntervalMs(int sessionCheckIntervalSec) {
  return std::max<int64_t>(static_cast<int64_t>(sessionCheckIntervalSec) * 1000, 1000);
}

TLmrhubSvc::TLmrhubSvc(THubPlatform platform, std::function<void(int)> endProcess)
    : TServiceModule(LmrhubServiceName), FEndProcess(std::move(endProcess)), FListener(FHub) {
  FHub.Platform = std::move(platform);
  tmrStart.Interval = kStartDelayMs;
}

TLmrhubSvc::~TLmrhubSvc() {
  if (IdHTTPServer) IdHTTPServer->Stop();
}

int64_t TLmrhubSvc::Now() const { return FHub.Platform.Clock->TickMs(); }

void TLmrhubSvc::Enable(TMainLoopTimer& timer, int64_t intervalMs) {
  timer.Interval = intervalMs;
  timer.NextDue = Now() + intervalMs;
  timer.Enabled = true;
}

void TLmrhubSvc::BuildBanner() {
  if (!FVersionRead) ReadHubVersion();
  FHub.Banner = "Lmrhub " + FHub.HubVersion + (FHub.LegalText.empty() ? "" : " " + FHub.LegalText);
}

void TLmrhubSvc::ReadHubVersion() {
  FHub.ExeFolder = fs::path(FHub.Platform.ExePath).parent_path().string();
  platform::TVersionStrings strings;
  FHub.HubVersion.clear();
  FHub.LegalText.clear();
  if (FHub.Platform.Versions &&
      FHub.Platform.Versions->FileVersionStrings(JoinPath(FHub.ExeFolder, kHubExeName), strings)) {
    FHub.HubVersion = strings.FileVersion;
    FHub.LegalText = strings.LegalCopyright;
  }
  FVersionRead = true;
}

void TLmrhubSvc::Start(bool& started) {
  BuildBanner();
  Enable(tmrStart, kStartDelayMs);
  started = true;
}

void TLmrhubSvc::Execute(TDebugServiceThread& thread) {
  while (!thread.Terminated()) {
    try {
      int64_t wait = RunDueTimers();
      thread.WaitForRequest(std::max<int64_t>(wait, 1));
    } catch (const std::exception& e) {
      ReportException("ServiceExecute", e);
    }
  }
}

int64_t TLmrhubSvc::RunDueTimers() {
  struct TEntry {
    TMainLoopTimer* Timer;
    void (TLmrhubSvc::*Handler)();
  };
  const TEntry timers[] = {{&tmrStart, &TLmrhubSvc::tmrStartTimer},
                           {&tmrCheckUXEventDataFileQueue, &TLmrhubSvc::tmrCheckUXEventDataFileQueueFired},
                           {&tmrMaintenanceRoutines, &TLmrhubSvc::tmrMaintenanceRoutinesFired}};
  for (const auto& t : timers) {
    if (!t.Timer->Enabled || Now() < t.Timer->NextDue) continue;
    t.Timer->NextDue = Now() + t.Timer->Interval;
    (this->*t.Handler)();
  }
  int64_t wait = 1000;
  for (const auto& t : timers)
    if (t.Timer->Enabled) wait = std::min(wait, t.Timer->NextDue - Now());
  return std::max<int64_t>(wait, 0);
}

void TLmrhubSvc::tmrStartTimer() {
  tmrStart.Enabled = false;
  StartUp();
}

void TLmrhubSvc::tmrCheckUXEventDataFileQueueFired() {
  for (IHubModule* m : FModules) m->UploadTimerFired(FHub);
}

void TLmrhubSvc::tmrMaintenanceRoutinesFired() {
  if (FHub.Stopping) return;
  for (IHubModule* m : FModules) m->MaintenanceTimerFired(FHub);
}

void TLmrhubSvc::Pause() { WriteErrorOrDiagnosticEntry("pause", etDiagnostic, 1); }

// Nothing was stopped by pause, so nothing is started again.
void TLmrhubSvc::Continue() { WriteErrorOrDiagnosticEntry("continue", etDiagnostic, 1); }

void TLmrhubSvc::RunModules(THubStartStage stage) {
  for (IHubModule* m : FModules) m->StartUp(FHub, stage);
}

bool TLmrhubSvc::StartUp() {
  try {
    DoStartUp();
    FStarted = true;
    return true;
  } catch (const std::exception& e) {
    ReportException("Startup", e);
    if (FEndProcess) FEndProcess(1);
    return false;
  }
}

void TLmrhubSvc::DoStartUp() {
  auto& p = FHub.Platform;
  InitialiseLmrFormatSettings(false, false);
  FHub.Locks = std::make_unique<THubLocks>();

  FHub.ComputerName = GetLocalComputerName(*p.SystemInfo);
  if (!FVersionRead) ReadHubVersion();
  FHub.ExeFolder = fs::path(p.ExePath).parent_path().string();
  GetProcessUserAndDomain(*p.Processes, p.Processes->CurrentPid(), FHub.HubUser, FHub.HubDomain);
  FHub.ComputerDomain = GetComputerDomainName(*p.SystemInfo);
  FHub.ComputerSID = GetComputerSID(*p.SystemInfo);

  FHub.ConfigJSONFilePath = JoinPath(FHub.ExeFolder, "EndpointConfig.json");
  FHub.ConfigJSONPreviousFilePath = JoinPath(FHub.ExeFolder, "EndpointConfig.json_previous");
  FHub.ConfigOutputFilePath = JoinPath(FHub.ExeFolder, "EndpointConfigOutput.json");
  FHub.ConfigDownloadFilePath = JoinPath(FHub.ExeFolder, "EndpointConfig.download");
  UOutputDebugString("_ConfigJSONFilePath: " + FHub.ConfigJSONFilePath, 1);

  FHub.EventMessageFilePath = JoinPath(FHub.ExeFolder, "LmrEventMessageFile.dll");
  TLmrEventLogHelper eventLog;
  if (!eventLog.CheckEventSourceMessageFileInRegistry(LmrEventLogName, LmrEventSourceAgent, FHub.EventMessageFilePath))
    WriteErrorOrDiagnosticEntry("StartUp: Warning: Registry does not contain a reference to the Lmr event log message file.",
                                etWarning, 1);

  TLmrEndpointHostFacts facts;
  facts.UserLanguageCode = GetLocaleLanguageCode(*p.SystemInfo);
  facts.IsPortableComputer = IsPortableComputer(*p.SystemInfo);
  FHub.Config = std::make_unique<TLmrEndpointJSONConfig>(FHub.ExeFolder, facts);
  std::string configErrors;
  FHub.Config->OverrideSettingFromJSONFile(FHub.ConfigJSONFilePath, configErrors);
  WriteFileWholeOrThrow(FHub.ConfigOutputFilePath, FHub.Config->ToJSON(), 0644);

  FHub.ProductDataFolder = JoinPath(JoinPath(GetSpecialFolderPath(CSIDL_COMMON_APPDATA), "Lumarel"), "Lmr");
  FHub.HubFolder = JoinPath(FHub.ProductDataFolder, "LmrHub");
  FHub.RetryFolder = JoinPath(FHub.HubFolder, "retry");
  FHub.DataFolder = JoinPath(FHub.ProductDataFolder, "Lmr-data");
  FHub.SessionDisplayFolder = JoinPath(FHub.ProductDataFolder, "LmrSessionIDDisplay");
  FHub.NIEffectiveCapacityFilePath = JoinPath(FHub.HubFolder, "NIEffectiveCapacity.json");
  FHub.HardwareSavedValuesFilePath = JoinPath(FHub.HubFolder, "HardwareSavedValues.json");
  FHub.SoftwareSavedValuesFilePath = JoinPath(FHub.HubFolder, "SoftwareSavedValues.json");

  auto& settings = DebugSettings();
  settings.ProgramName = "Lmrhub";
  settings.TraceOn = FHub.Config->FLmrHubDebugEnabled;
  settings.ReportingLevel = FHub.Config->FLmrHubDebugReportingLevel;
  settings.EventSource = LmrEventSourceAgent;
  settings.EventLogOn = true;
  settings.RepeatFilterOn = FHub.Config->FEventMessageRepeatFilterEnabled;
  settings.RepeatFilterTimeoutSec = FHub.Config->FEventMessageRepeatFilterTimeout;
  settings.ExcludedMessages = {"%UploadPayloadToCollector PayloadType: Data Error%",
                               "%Cannot transfer data to Lmr server%"};
  InitialiseDebugOutput();
  UOutputDebugString("Lmrhub account: " + FHub.HubDomain + "\\" + FHub.HubUser + " on " + FHub.ComputerName +
                     ", session source: " + p.Sessions->SourceName());
  WriteErrorOrDiagnosticEntry("Lmrhub session source: " + p.Sessions->SourceName(), etInformation, 1);

  if (!eventLog.CheckEventSourceMessageFileInRegistry(LmrEventLogName, LmrEventSourceAgent, FHub.EventMessageFilePath)) {
    UOutputDebugString(
        "StartUp: Warning: Registry does not contain a reference to the Lmr event log message file for Source: Lmr");
    eventLog.AddEventSourceMessageFileToRegistry(LmrEventLogName, LmrEventSourceAgent, FHub.EventMessageFilePath);
  }

  UOutputDebugString("Lmrhub Endpoint config: " + FHub.Config->ToNVP());
  if (!configErrors.empty()) WriteErrorOrDiagnosticEntry("Lmrhub Endpoint config errors: " + configErrors, etError, 1);

  WriteErrorOrDiagnosticEntry("startup", etDiagnostic, 1);
  FHub.Manufacturer = p.Inventory ? GetBIOSManufacturer(*p.Inventory) : "";
  FHub.WinVersionText = text::Trim(GetWindowsProductName(*p.SystemInfo));
  if (FHub.WinVersionText.empty()) FHub.WinVersionText = GetWinVersionName(*p.SystemInfo);
  FHub.Portable = IsPortableComputer(*p.SystemInfo);

  BuildBanner();
  switch (GetWinVersion(*p.SystemInfo)) {
    case wvWinVista:
    case wvWin7:
    case wvWin8:
    case wvWin81:
    case wvWin10:
      WriteErrorOrDiagnosticEntry(FHub.Banner + " Started. OS Version: " + GetWindowsProductName(*p.SystemInfo),
                                  etDiagnostic, 1);
      break;
    default:
      WriteErrorOrDiagnosticEntry("This version of Windows is not officially supported by " + FHub.Banner +
                                      " and may produce unexpected results.",
                                  etWarning, 1);
  }

  WriteErrorOrDiagnosticEntry("startup3", etDiagnostic, 1);
  ReadHubVersion();

  CreateFolder(FHub.HubFolder);
  CreateFolder(FHub.RetryFolder);
  CreateFolder(FHub.SessionDisplayFolder);
  CreateFolder(FHub.DataFolder);
  {
    const std::string target = JoinPath(FHub.SessionDisplayFolder, "LmrSessionIDDisplay.rtf");
    const std::string source = JoinPath(FHub.ExeFolder, "LmrSessionIDDisplay.rtf");
    std::error_code ec;
    if (!fs::exists(target, ec) && fs::exists(source, ec)) fs::copy_file(source, target, ec);
  }

  ConfigureWER();
  FHub.TransferWarning = false;
  tmrCheckUXEventDataFileQueue.Enabled = false;
  tmrMaintenanceRoutines.Enabled = false;

  FHub.AgentManager = FAgentManagerFactory
                          ? FAgentManagerFactory(FHub)
                          : std::make_unique<TSessionStatusTable>(*p.Sessions, *p.Logons, FHub.ComputerName);
  RunModules(THubStartStage::AgentsAndUploadQueue);

  // The performance counters come from /proc here; when they cannot be read, performance data is off.
  platform::TCpuCounters cpu;
  std::string perfError;
  if (!p.Perf || !p.Perf->ReadCpu(cpu, perfError)) {
    FHub.Config->FIncludePerfMonData = false;
    WriteErrorOrDiagnosticEntry("StartUp: WMI Service Unavailable ", etWarning, 1);
  }
  FHub.PerfSnapshotTickLimit = FHub.Config->FPerfMonSnapshotInterval;
  FHub.PerfHistoryMaxEntries = FHub.Config->FPerfMonSnapshotHistoryMaxEntries;
  RunModules(THubStartStage::Performance);

  WriteErrorOrDiagnosticEntry("Lmrhub data listener starting on port: " + std::to_string(FHub.Config->FLmrHubDataPort),
                              etInformation, 1);
  StartListener();

  FHub.ScratchpadHashes = TScratchpadHashValues{};
  RunModules(THubStartStage::Inventory);
  RunModules(THubStartStage::RetryCache);

  Enable(tmrCheckUXEventDataFileQueue, UploadTimerIntervalMs(FHub.Config->FLmrHubUploadInterval));
  Enable(tmrMaintenanceRoutines, MaintenanceTimerIntervalMs(FHub.Config->FLmrHubSessionCheckInterval));
  UOutputDebugString("Starting");
}

void TLmrhubSvc::StartListener() {
  const int port = FHub.Config->FLmrHubDataPort;
  if (port <= 0 || port > 65535) {
    WriteErrorOrDiagnosticEntry("Lmrhub illegal listener port no: " + std::to_string(port), etInformation, 1);
    return;
  }
  if (IdHTTPServer) IdHTTPServer->Stop();
  platform::THttpServerOptions options;
  options.BindAddress = "127.0.0.1";  // local agents only
  options.Port = static_cast<uint16_t>(port);
  IdHTTPServer = std::make_unique<platform::THttpServer>(
      options, [this](const platform::THttpRequest& rq, platform::THttpResponse& rs) {
        FListener.IdHTTPServerCommandGet(rq, rs);
      });
  std::string error;
  if (IdHTTPServer->Start(error)) {
    WriteErrorOrDiagnosticEntry("Lmrhub data listener started on port: " + std::to_string(port), etDiagnostic, 1);
    return;
  }
  IdHTTPServer.reset();
  TPorts ports(FHub.Config.get(), *FHub.Platform.PortOwner);
  const int pid = ports.GetPIDInfoFromOpenPort(port);
  const std::string name = fs::path(GetProcessImagePath(*FHub.Platform.Processes, pid)).filename().string();
  WriteErrorOrDiagnosticEntry("Lmrhub data listener failed to start on port: " + std::to_string(port) + "\r\n" +
                                  "Port already open by PID: " + std::to_string(pid) + " Process Name: " + name +
                                  "\r\n" + "To resolve port conflicts the data port used by Lmrhub can be changed by setting the " +
                                  "\r\n" + "Endpoint Config LmrhubDataPort property to a different value. ",
                              etError, 1);
}

bool TLmrhubSvc::ListenerActive() const { return IdHTTPServer && IdHTTPServer->Running(); }

uint16_t TLmrhubSvc::ListenerPort() const { return ListenerActive() ? IdHTTPServer->Port() : 0; }

// Windows Error Reporting has no Linux twin: the exclusions are only logged.
void TLmrhubSvc::ConfigureWER() {
  try {
    if (FHub.Config->FWERLmrUIPopupsDisabled)
      UOutputDebugString("ConfigureWER: crash pop-ups of LmrUP.exe and LmrHub.exe need no exclusion here");
  } catch (const std::exception& e) {
    ReportException("ConfigureWER", e);
  }
}

void TLmrhubSvc::ResetWER() {
  try {
    UOutputDebugString("ResetWER: no crash pop-up exclusions to remove");
  } catch (const std::exception& e) {
    ReportException("ResetWER", e);
  }
}

void TLmrhubSvc::Stop(bool& stopped) {
  DoStop();
  stopped = true;
}

void TLmrhubSvc::DoStop() {
  try {
    FHub.Stopping = true;
    WriteErrorOrDiagnosticEntry("stop", etDiagnostic, 1);
    tmrStart.Enabled = false;
    tmrCheckUXEventDataFileQueue.Enabled = false;
    tmrMaintenanceRoutines.Enabled = false;
    if (IdHTTPServer) {
      IdHTTPServer->Stop();
      IdHTTPServer.reset();
    }
    if (!FStarted) return;
    FStarted = false;
    for (IHubModule* m : FModules) m->Stop(FHub);
    FHub.ScratchpadHashes = TScratchpadHashValues{};
    FHub.AgentManager.reset();
    ResetWER();
    FinaliseDebugOutput();
  } catch (const std::exception& e) {
    ReportException("ServiceStop", e);
  }
}

}  // namespace lmr
