#include "HubForwarder.h"

#include <cmath>
#include <filesystem>

#include "Clock.h"
#include "Debug.h"
#include "LmrAgentLib.h"
#include "LmrLibSystem.h"
#include "ProcessMetrics.h"
#include "ServerAddressObject.h"
#include "SystemInfo.h"
#include "VersionInfo.h"

namespace lmr {

namespace fs = std::filesystem;

namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string StackText() { return platform::CurrentCallStack(); }

}  // namespace

bool CheckActiveTimeHighLowCutoff(float activeTime, float low, float high) {
  if (low != -1.0f && (std::isnan(activeTime) || activeTime < low)) return false;
  if (high == -1.0f) return true;
  return activeTime <= high;  // false for NaN
}

bool CheckHighLowCutoffs(const TLmrEvent& event, float low, float high) {
  if (event.FEventType != "ActiveTime") return true;
  return CheckActiveTimeHighLowCutoff(event.FActiveTime, low, high);
}

int64_t THubForwarder::NowMs() const { return FHub->Platform.Clock->NowUtcMs(); }

void THubForwarder::StartUp(THubState& hub, THubStartStage stage) {
  KeepHub(FHub, hub);
  switch (stage) {
    case THubStartStage::AgentsAndUploadQueue:
      hub.EventQueue.SetHandler([this](std::unique_ptr<TLmrEvent> e) { return ProcessWebRequestQueue(std::move(e)); });
      FJournal = std::make_unique<TUploadJournal>(hub.HubFolder + "/queue",
                                                  static_cast<uint64_t>(hub.Platform.Clock->NowUtcMs()) * 1000);
      PopulateUXEventDataFileQueueFromFolders();
      PopulateUXEventDataFileQueueFromJournal();
      break;
    case THubStartStage::RetryCache:
      FCache = std::make_unique<TCacheFolderWrapper>(hub.RetryFolder, true, hub.Config.get(), *hub.Platform.Clock);
      break;
    default:
      break;
  }
}

bool THubForwarder::ProcessWebRequestQueue(std::unique_ptr<TLmrEvent> event) {
  try {
    UOutputDebugString("ProcessWebRequestQueue");
    if (!event || !EqualsNoCase(event->FOrignalPayloadType, "Data")) return true;
    PopulateLmrEventFromComputerContextAndProcessInfo(*event);
    return QueueUXDataEventForForwarding(*event);
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("ProcessWebRequestQueue  Error: ") + e.what() + "\r\n" + StackText(),
                                etError, 1);
    return false;
  }
}

void THubForwarder::PopulateLmrEventFromComputerContextAndProcessInfo(TLmrEvent& event) {
  auto& p = FHub->Platform;
  event.FComputerName = FHub->ComputerName;
  event.FIPAddress.clear();
  event.FManufacturer = FHub->Manufacturer;
  event.FWinVersion = FHub->WinVersionText;
  event.FLmrHubVerNo = FHub->HubVersion;
  event.FPortable = FHub->Portable;
  if (event.FComputerDomainName.empty()) event.FComputerDomainName = GetComputerDomainName(*p.SystemInfo);
  if (event.FExePID != 0 && p.Processes && p.Sessions) {
    TUIProcessInfo info;
    if (GetUIProcessInfo(*p.Processes, *p.Sessions, info, static_cast<int>(event.FExePID)))
      PopulateLmrEventFromProcessInfo(info, event, static_cast<int>(event.FExePID));
  }
  event.FExeIsABrowser = FHub->Config && FHub->Config->IsExeABrowser(event.FExeName);
}

bool THubForwarder::PopulateLmrEventFromProcessInfo(const TUIProcessInfo& info, TLmrEvent& event, int pid) {
  auto& p = FHub->Platform;
  bool result = true;
  auto step = [&](const char* errorText, auto&& body) {
    try {
      body();
    } catch (const std::exception& e) {
      WriteErrorOrDiagnosticEntry(std::string(errorText) + e.what(), etError, 1);
      result = false;
    }
  };
  step("PopulateLmrEventFromPUIProcessInfo: PLmrEvent.DomainName: ", [&] {
    if (event.FUserDomainName.empty()) event.FUserDomainName = info.FDomainName;
  });
  step("PopulateLmrEventFromPUIProcessInfo: PLmrEvent.UserName: ", [&] {
    if (event.FUsername.empty()) event.FUsername = info.FUserName;
  });
  step("PopulateLmrEventFromPUIProcessInfo: PLmrEvent.SessionName: ", [&] {
    if (event.FWinSessionName.empty()) event.FWinSessionName = info.FSessionName;
  });
  step("PopulateLmrEventFromPUIProcessInfo: PLmrEvent.ExePath: ", [&] {
    if (event.FExePath.empty() || !fs::path(event.FExePath).has_parent_path()) {
      std::string path = GetProcessImagePath(*p.Processes, pid);
      if (!path.empty()) {
        event.FExePath = path;
        event.FExeName = fs::path(path).filename().string();
      }
      UOutputDebugString("PopulateLmrEventFromPUIProcessInfo: PLmrEvent.ExePath: " + path);
    }
  });
  step("PopulateLmrEventFromPUIProcessInfo: PLmrEvent.ExeName: ", [&] {
    if (event.FExeName.empty() && !event.FExePath.empty()) event.FExeName = fs::path(event.FExePath).filename().string();
  });
  try {
    std::error_code ec;
    platform::TVersionStrings strings;
    if (p.Versions && !event.FExePath.empty() && fs::is_regular_file(event.FExePath, ec) &&
        p.Versions->FileVersionStrings(event.FExePath, strings))
      event.FExeVersion = strings.FileVersion;
    else
      event.FExeVersion.clear();
  } catch (const std::exception& e) {
    event.FExeVersion.clear();
    WriteErrorOrDiagnosticEntry("PopulateLmrEventFromPUIProcessInfo: PLmrEvent.ExeVersion: (for exe file: " +
                                    event.FExePath + "):" + e.what(),
                                etDiagnostic, 1);
    result = false;
  }
  if (event.FLanguageCode.empty()) event.FLanguageCode = GetLocaleLanguageCode(*p.SystemInfo);
  if (event.FCountryCode.empty()) event.FCountryCode = GetLocaleCountryCode(*p.SystemInfo);
  return result;
}

bool THubForwarder::QueueUXDataEventForForwarding(TLmrEvent& event) {
  std::lock_guard<std::mutex> lock(FHub->Locks->Formatting);
  try {
    const auto& config = *FHub->Config;
    if (!CheckHighLowCutoffs(event, config.FActiveTimeLowValueCutoff, config.FActiveTimeHighValueCutoff)) {
      WriteErrorOrDiagnosticEntry("Event value out of cutoff range : " + event.ToNVP(), etDiagnostic, 1);
      return true;
    }
    // Every copy is written to the queue's folder before any is queued, so a copy is either on
    // disk with all the others or the event is refused as a whole.
    std::vector<std::unique_ptr<TUXEventFileQueueEntry>> entries;
    if (CheckIfPerfMonDataRequired) {
      std::lock_guard<std::mutex> perfLock(FHub->Locks->PerfHistory);
      if (CheckIfPerfMonDataRequired(event))
        WriteErrorOrDiagnosticEntry("Event Populated with PerfMon Data: " + event.ToNVP(), etDiagnostic, 1);
    }
    for (auto& [name, sao] : FHub->Config->FDataSAOs) {
      auto fileName = std::make_unique<TFormattedFileName>("DataOutput", NowLocalDateTime(), sao->FDataFormat,
                                                           event.FEventType, event.FDCAName);
      auto entry = std::make_unique<TUXEventFileQueueEntry>();
      entry->FFileName = fileName->FormatFileNameWithDate(sao->FSAOEntryName);
      TLmrEvent copy(FHub->Config.get());
      copy.CopyFrom(event);
      copy.SetPrivacy(TLmrEventPrivacy::FromConfig(*FHub->Config));
      entry->FFileContent = copy.ToFormat(sao->FDataFormat);
      if (entry->FFileContent.empty()) {
        // A format no text form knows would be delivered as nothing: the upload pass counts it as failed.
        WriteErrorOrDiagnosticEntry("Unknown data format: " + sao->FDataFormat + " for data destination: " +
                                        sao->FSAOEntryName + ", nothing to send for: " + entry->FFileName,
                                    etError, 1);
        entry->FUnknownFormat = true;
      }
      entry->FFormattedFileName = std::move(fileName);
      if (FJournal && !entry->FUnknownFormat) {
        std::string error;
        entry->FJournalPath = FJournal->Write(entry->FFileName, entry->FFileContent, error);
        if (entry->FJournalPath.empty()) {
          WriteErrorOrDiagnosticEntry("QueueUXDataEventForForwarding Error: " + error, etError, 1);
          for (auto& written : entries) FJournal->Remove(written->FJournalPath);
          return false;
        }
      }
      entries.push_back(std::move(entry));
    }
    for (auto& entry : entries) {
      const std::string added = entry->FFileName;
      FUploadQueue.Add(std::move(entry));
      WriteErrorOrDiagnosticEntry("Added data file to queue: " + added, etDiagnostic, 2);
    }
    return true;
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("TPerfMonWMISnap1 Error: ") + e.what() + "\r\n" + StackText(), etError, 1);
    return false;
  }
}

}  // namespace lmr
