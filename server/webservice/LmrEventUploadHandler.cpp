#include "LmrEventUploadHandler.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "Clock.h"
#include "ConfigServer.h"
#include "Debug.h"
#include "DebugEntryFilter.h"
#include "LmrEndpointJSONConfig.h"
#include "LmrEvent.h"
#include "LmrEventStaging.h"
#include "LmrStagingFile.h"
#include "LmrJSONLimits.h"
#include "LmrUploadLedger.h"
#include "LmrLib.h"
#include "TimeZone.h"
#include "WebServiceFileLib.h"

namespace lmr {

using namespace text;

namespace {

constexpr const char* kHandlerName = "ProcessHTTPServerCommandGet";
constexpr int kConfigChangeAttempts = 5;
constexpr int64_t kConfigChangeRetryWaitMs = 1000;
constexpr int64_t kMsPerHour = 3600000;

template <typename T>
T ToNumberOrZero(const std::string& text) {
  T value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  auto res = std::from_chars(first, last, value);
  if (res.ec != std::errc() || res.ptr != last || first == last) return 0;
  return value;
}

// Extension with its dot, after the last path or drive delimiter; empty when there is none.
std::string ExtractFileExt(const std::string& name) {
  size_t p = name.find_last_of(".\\/:");
  if (p == std::string::npos || name[p] != '.') return "";
  return name.substr(p);
}

std::string ShortestText(float value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string TwoDecimals(const char* format, float measured, float threshold) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, static_cast<double>(measured), static_cast<double>(threshold));
  return buf;
}

// "Entering: " / "Leaving: " lines only while the trace is on: the trace routine samples the
// process's memory on every call, which is wasted on each request when nothing is written.
class TRequestEnterLeave {
public:
  explicit TRequestEnterLeave(const char* name) {
    if (DebugSettings().TraceOn) FLines.emplace(name);
  }

private:
  std::optional<TEnterLeave> FLines;
};

std::string NotStoredReason(TStagingAppendResult result, int maxFiles) {
  switch (result) {
    case TStagingAppendResult::FolderFull:
      return "Event not stored. The staging folder holds its maximum number of files: " + std::to_string(maxFiles);
    case TStagingAppendResult::WriteFailed:
      return "Event not stored. The staging file could not be written.";
    case TStagingAppendResult::NoStagingFolder:
      return "Event not stored. No staging folder is available.";
    default:
      return "";
  }
}

}  // namespace

// The configuration file's stamp, looked at while the event's row waits for the staging file.
struct TLmrEventUploadHandler::TStampAhead {
  bool Taken = false;
  bool Found = false;
  TFileStamp Stamp;
};

// The configuration reply as last read, with the state of the file it was read from.
struct TLmrEventUploadHandler::TConfigReplyCache {
  std::mutex Lock;
  bool Valid = false;
  TFileStamp Stamp;
  std::string Reason;  // empty: the file is not set up yet
};

TEventAlertThresholds TEventAlertThresholds::FromConfigServer(const TConfigServer& config) {
  TEventAlertThresholds t;
  t.UserWaitTime = config.GetPropertyAsSingle("UserWaitTimeAlertThreshold", 0);
  t.DXR = config.GetPropertyAsSingle("DXRAlertThreshold", 0);
  t.AppResponseTime = config.GetPropertyAsSingle("AppResponseTimeAlertThreshold", 0);
  t.ProgLaunchTime = config.GetPropertyAsSingle("ProgLaunchTimeAlertThreshold", 0);
  t.LogonDelayTime = config.GetPropertyAsSingle("LogonDelayTimeAlertThreshold", 0);
  return t;
}

TLmrEventUploadHandler::TLmrEventUploadHandler(const TLmrEndpointJSONConfig& endpointConfig,
                                               TEventAlertThresholds thresholds, TLmrEventStaging& staging,
                                               std::string endpointConfigServerSidePath,
                                               TConfigChangeStore configChangeStore, const platform::IClock& clock,
                                               const platform::ITimeZone& zone)
    : FEndpointConfig(endpointConfig),
      FThresholds(thresholds),
      FStaging(staging),
      FEndpointConfigPath(std::move(endpointConfigServerSidePath)),
      FConfigChangeStore(std::move(configChangeStore)),
      FClock(clock),
      FZone(zone),
      FConfigReply(std::make_unique<TConfigReplyCache>()) {}

TLmrEventUploadHandler::~TLmrEventUploadHandler() {
  if (FLedger) FStaging.SetBeforeHandOver(nullptr);
}

void TLmrEventUploadHandler::SetUploadLedger(TLmrUploadLedger* ledger) {
  FLedger = ledger;
  if (ledger)
    FStaging.SetBeforeHandOver([ledger] { ledger->WriteQueuedKeys(); });
  else
    FStaging.SetBeforeHandOver(nullptr);
}

void TLmrEventUploadHandler::ProcessHTTPServerCommandGet(const platform::THttpRequest& request,
                                                         platform::THttpResponse& response) {
  TRequestEnterLeave enterLeave(kHandlerName);
  response.Status = 200;
  response.Body = "OK";
  response.Reason = "OK";
  response.ContentType = "text/plain";
  response.SetHeader("Content-Encoding", "utf-8");
  try {
    int endpointBias = 0;
    int64_t endpointTimestamp = 0;
    const bool diagnostics = DiagnosticEntryWanted(etDiagnostic, 1);
    bool dataFileSeen = false;  // one data file per request: the body is one event
    // A reply that may carry the configuration needs its file's stamp: taken while the row waits.
    TStampAhead stampAhead;
    bool stampWanted = false;
    for (const auto& [name, fullValue] : request.Query)
      if (name == "CurrentEndpointConfigTimestamp")
        stampWanted = ToNumberOrZero<int64_t>(fullValue.substr(0, fullValue.find('='))) > 0;
    for (const auto& [name, fullValue] : request.Query) {
      const std::string value = fullValue.substr(0, fullValue.find('='));
      if (name == "LogonID") {
        // taken from the event itself
      } else if (name == "TimeZoneBias") {
        endpointBias = ToNumberOrZero<int>(value);
        if (diagnostics)
          WriteErrorOrDiagnosticEntry("ProcessHTTPServerCommandGet: Endpoint time zone bias: " + value, etDiagnostic, 1);
      } else if (name == "CurrentEndpointConfigTimestamp") {
        endpointTimestamp = ToNumberOrZero<int64_t>(value);
        if (diagnostics)
          WriteErrorOrDiagnosticEntry("ProcessHTTPServerCommandGet: Endpoint config timestamp: " + value, etDiagnostic,
                                      1);
      } else if (name == "LmrDataFile") {
        if (dataFileSeen) {
          WriteErrorOrDiagnosticEntry("ProcessHTTPServerCommandGet Warning: further LmrDataFile ignored: " + value,
                                      etWarning, 1);
          continue;
        }
        dataFileSeen = true;
        if (LowerCase(ExtractFileExt(value)) != ".json") {
          response.Reason = "Data file does not have .json file type.";
          ReportFailure(kHandlerName, "Data file does not have .json file type. ", etWarning, " ");
          return;
        }
        if (request.Body.empty()) {
          response.Reason = "PostStream is empty.";
          ReportFailure(kHandlerName, "PostStream is empty. ", etWarning, " ");
          return;
        }
        TLmrEvent event(&FEndpointConfig);
        std::string error;
        event.FromJSON(request.Body, error);
        if (!error.empty()) {
          // the reply names the fault; the body read and the call stack go only to the log
          response.Reason = std::string(kHandlerName) + " JSON Warning: " + FromJSONErrorReplyText(error);
          ReportFailure(kHandlerName, error, etWarning, " JSON Warning: ");
          return;
        }
        if (diagnostics) {
          WriteErrorOrDiagnosticEntry("EEEEE Event ExeName: " + event.FExeName, etDiagnostic, 1);
          WriteErrorOrDiagnosticEntry("EEEEE Event WindowTitle: " + event.FWindowTitle, etDiagnostic, 1);
          WriteErrorOrDiagnosticEntry("EEEEE Event URL: " + event.FURL, etDiagnostic, 1);
        }
        event.FOrignalLmrEventFilePath = value;
        event.FHTTPIpAddress = request.PeerAddress;
        std::string rejection = CheckEvent(event);
        if (!rejection.empty()) {
          response.Reason = CutReplyText(rejection);
          WriteErrorOrDiagnosticEntry(std::string(kHandlerName) + ": " + rejection, etWarning, 1);
          return;
        }
        std::string notStored =
            ProcessLmrEventFileContent(event, value, request.Body, stampWanted ? &stampAhead : nullptr);
        if (!notStored.empty()) {
          // the client keeps the event and sends it again
          response.Status = 503;
          response.Reason = notStored;
          response.Body = notStored;
          return;
        }
      }
    }
    AddConfigurationReply(endpointTimestamp, endpointBias, response, stampAhead.Taken ? &stampAhead : nullptr);
  } catch (const std::exception& e) {
    response.Status = 500;
    response.Reason = ShortReplyText(std::string("UX Event File Upload Failed. Error: ") + e.what());
    ReportException(std::string(kHandlerName) + ":", e);
  }
}

std::string TLmrEventUploadHandler::CheckEvent(TLmrEvent& event) const {
  if (FEndpointConfig.IsExeExcluded(event.FExeName)) return "Exe Name is excluded. ExeName: \"" + event.FExeName;
  std::string root = event.URLRoot();
  if (FEndpointConfig.IsURLExcluded(root)) return "URL is excluded. URL: \"" + root;
  if (FEndpointConfig.IsWindowClassExcluded(event.FWindowClass))
    return "Window Class is excluded. WindowsClass: \"" + event.FWindowClass;
  const float cutOff = FEndpointConfig.FDXRHighValueCutOff;
  if (cutOff != -1.0f && event.DXR() > cutOff)
    return "DXR exceeds high value cutoff value of: \"" + ShortestText(cutOff);
  return "";
}

std::string TLmrEventUploadHandler::ProcessLmrEventFileContent(TLmrEvent& event, const std::string& eventFilePath,
                                                               const std::string& eventFileContent,
                                                               TStampAhead* stampAhead) {
  TRequestEnterLeave enterLeave("ProcessLmrEventFileContent");
  bool stored = false;
  try {
    CheckEventAlertThresholds(event, FThresholds);
    event.FID = 0;
    const bool configChange = SameText(event.FEventType, "ConfigChange");
    std::string row;
    if (!configChange) row = StagingRow(event);
    // A repeat of an upload already stored is answered "OK" and not stored again.
    struct TClaimGuard {
      TLmrUploadLedger* Ledger;
      TLmrUploadLedger::TKey Key{};
      const platform::IClock& Clock;
      bool Stored = false;
      bool KeyQueued = false;
      ~TClaimGuard() {
        if (Ledger) Ledger->Done(Key, Stored, Clock.NowUtcMs(), !KeyQueued);
      }
    } claim{nullptr, {}, FClock};
    if (FLedger) {
      const std::string& identity = configChange ? eventFileContent : row;
      const TLmrUploadLedger::TKey key = TLmrUploadLedger::KeyOf(eventFilePath, identity);
      if (FLedger->Claim(key, configChange ? std::string_view() : std::string_view(row)) ==
          TLmrUploadLedger::TClaim::Repeat) {
        WriteErrorOrDiagnosticEntry("ProcessLmrEventFileContent Info: Event already stored, not stored again: " +
                                        eventFilePath,
                                    etDiagnostic, 1);
        return "";
      }
      claim.Ledger = FLedger;
      claim.Key = key;
    }
    if (configChange) {
      for (int attempt = 0; attempt < kConfigChangeAttempts && !stored; ++attempt) {
        {
          std::lock_guard<std::mutex> lock(FLogDatabaseLock);
          stored = FConfigChangeStore && FConfigChangeStore(event);
        }
        if (!stored) FClock.SleepMs(kConfigChangeRetryWaitMs);
      }
      if (!stored) return "Event not stored. The configuration change could not be written to the log database.";
    } else {
      const std::string line = TLmrEventStaging::StagingRowLine(row);
      // the key's file write goes with this staging file's hand-over
      TLmrEventStaging::TJoinedLine ticket;
      FStaging.JoinLine(
          ticket, line,
          [](void* context) {
            auto& c = *static_cast<TClaimGuard*>(context);
            if (!c.Ledger) return;
            c.Ledger->QueueKeyWrite(c.Key, c.Clock.NowUtcMs());
            c.KeyQueued = true;
          },
          &claim);
      if (stampAhead) {
        stampAhead->Found = GetFileStamp(FEndpointConfigPath, stampAhead->Stamp);
        stampAhead->Taken = true;
      }
      const TStagingAppendResult result = FStaging.WaitJoined(ticket);
      if (result != TStagingAppendResult::Appended && result != TStagingAppendResult::Created) {
        std::string reason = NotStoredReason(result, FStaging.StagingMaxFiles());
        WriteErrorOrDiagnosticEntry("ProcessLmrEventFileContent Warning: " + reason, etWarning, 1);
        return reason;
      }
      stored = true;
    }
    claim.Stored = true;
    if (!FStaging.BulkExportOn()) return "";
    std::lock_guard<std::mutex> lock(FStaging.BulkExportCritSect());
    if (configChange)
      FStaging.AppendComputerConfigToBulkExportFiles(event);
    else
      FStaging.AppendRowToBulkExportFiles(kBulkExportDexEvent, row);
  } catch (const std::exception& e) {
    ReportException("ProcessLmrEventFile Exception", e);
    if (!stored) return std::string("Event not stored. Error: ") + e.what();
  }
  return "";
}

void TLmrEventUploadHandler::CheckEventAlertThresholds(const TLmrEvent& event, const TEventAlertThresholds& t) {
  if (event.FActiveTime == 0) return;
  const float userWaitTime = event.FCursorWaitTime + event.FAppResponseTime + event.FWindowNotRespondingTime;
  const struct {
    float Threshold;
    float Measured;
    const char* Format;
  } rows[] = {
      {t.UserWaitTime, userWaitTime, "UserWaitTime: %.2f exceeds alert threshold: %.2f"},
      {t.DXR, userWaitTime / event.FActiveTime * 100.0f, "DXR: %.2f exceeds alert threshold: %.2f"},
      {t.AppResponseTime, event.FAppResponseTime, "AppResponseTime: %.2f exceeds alert threshold: %.2f"},
      {t.ProgLaunchTime, event.FProgLaunchTime, "ProgLaunchTime: %.2f exceeds alert threshold: %.2f"},
      {t.LogonDelayTime, event.FLogonDelayTime, "LogonDelayTime: %.2f exceeds alert threshold: %.2f"},
  };
  for (const auto& r : rows)
    if (r.Threshold > -1.0f && r.Measured > r.Threshold) UOutputDebugString(TwoDecimals(r.Format, r.Measured, r.Threshold));
}

bool TLmrEventUploadHandler::IsNewerConfigAvailable(int64_t endpointTimestamp, int endpointBias,
                                                    int64_t serverTimestamp, int serverBias) {
  if (endpointBias == serverBias) return endpointTimestamp < serverTimestamp;
  // local = UTC + bias: each side's bias is taken off to compare UTC instants
  return endpointTimestamp - static_cast<int64_t>(endpointBias) * kMsPerHour <
         serverTimestamp - static_cast<int64_t>(serverBias) * kMsPerHour;
}

int TLmrEventUploadHandler::ServerBias() const {
  const int64_t now = FClock.NowUtcMs() / 1000;
  const int32_t offset = FZone.OffsetAtUtcSeconds(now);
  const int32_t standard = FZone.StandardOffsetSeconds(now);
  return standard / 3600 + (offset - standard) / 3600;
}

bool TLmrEventUploadHandler::ConfigurationReason(const TFileStamp& stamp, std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(FConfigReply->Lock);
    if (FConfigReply->Valid && FConfigReply->Stamp == stamp) {
      reason = FConfigReply->Reason;
      return true;
    }
  }
  std::string text;
  if (!ReadWholeFile(FEndpointConfigPath, text)) return false;
  const std::string defaultAddress = ReplaceTextIgnoreCase(DefaultLmrWebServiceURL, "/", "\\/");
  reason = ContainsText(text, defaultAddress) ? std::string() : "OK;LmrServerRespConfigFile=" + text;
  // Kept only when the file did not change while it was read.
  TFileStamp after;
  if (GetFileStamp(FEndpointConfigPath, after) && after == stamp) {
    std::lock_guard<std::mutex> lock(FConfigReply->Lock);
    FConfigReply->Valid = true;
    FConfigReply->Stamp = stamp;
    FConfigReply->Reason = reason;
  }
  return true;
}

void TLmrEventUploadHandler::AddConfigurationReply(int64_t endpointTimestamp, int endpointBias,
                                                   platform::THttpResponse& response, const TStampAhead* ahead) {
  TFileStamp stamp;
  if (endpointTimestamp <= 0) return;
  if (ahead) {
    if (!ahead->Found) return;
    stamp = ahead->Stamp;
  } else if (!GetFileStamp(FEndpointConfigPath, stamp)) {
    return;
  }
  const int64_t serverTimestamp = LocalEpochMilli(stamp.LastWriteUtcMs(), FZone);
  const int serverBias = ServerBias();
  if (endpointBias != serverBias && DiagnosticEntryWanted(etDiagnostic, 1))
    WriteErrorOrDiagnosticEntry(
        "ProcessHTTPServerCommandGet: Endpoint and Server Timezones differ:  Endpoint Timezone Bias: " +
            std::to_string(endpointBias) + " Server Timezone Bias: " + std::to_string(serverBias),
        etDiagnostic, 1);
  if (!IsNewerConfigAvailable(endpointTimestamp, endpointBias, serverTimestamp, serverBias)) return;
  WriteErrorOrDiagnosticEntry(
      "ProcessHTTPServerCommandGet: Flag set to return latest endpoint configuration file: " + FEndpointConfigPath,
      etDiagnostic, 1);
  response.Status = 200;
  response.Body = "OK";
  response.Reason = "OK";
  response.ContentType = "application/json; charset=utf-8";
  std::string reason;
  if (!ConfigurationReason(stamp, reason)) {
    if (!FileExists(FEndpointConfigPath)) return;  // removed since it was looked at
    throw std::runtime_error("Cannot read " + FEndpointConfigPath);
  }
  if (reason.empty()) return;
  WriteErrorOrDiagnosticEntry(
      "ProcessHTTPServerCommandGet: Returning latest endpoint configuration file : " + FEndpointConfigPath,
      etDiagnostic, 1);
  response.Reason = std::move(reason);
}

}  // namespace lmr
