#include "LmrEvent.h"

#include <algorithm>

#include "Debug.h"
#include "LmrEndpointJSONConfig.h"
#include "LmrEventTextParts.h"
#include "LmrLib.h"

namespace lmr {

namespace {

void LowerCaseInPlace(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

TLmrEventPrivacy TLmrEventPrivacy::FromConfig(const TLmrEndpointJSONConfig& config) {
  TLmrEventPrivacy p;
  p.IncludeBrowserURL = config.FIncludeBrowserURL;
  p.IncludeBrowserWindowTitle = config.FIncludeBrowserWindowTitle;
  p.IncludeNonBrowserWindowTitle = config.FIncludeNonBrowserWindowTitle;
  p.IncludeIPAddress = config.FIncludeIPAddress;
  return p;
}

TLmrEvent::TLmrEvent() { InitialiseEventValues(); }

TLmrEvent::TLmrEvent(const TLmrEndpointJSONConfig* PLmrEndpointConfig) : FLmrEndpointConfig(PLmrEndpointConfig) {
  InitialiseEventValues();
}

void TLmrEvent::InitialiseEventValues() {
  FPortable = false;
  FExeIsABrowser = false;
}

std::optional<TLmrEventPrivacy> TLmrEvent::CurrentPrivacy() const {
  return FPrivacy;
}

void TLmrEvent::StandardiseEventValues() {
  if (FIPAddress.empty()) FIPAddress = "127.0.0.1";
  if (FExeVersion.empty() && FExeVersionReader && !FExePath.empty()) {
    try {
      FExeVersion = FExeVersionReader(FExePath);
    } catch (...) {
      TraceCaughtException("TLmrEvent.StandardiseEventValues");
      FExeVersion.clear();
    }
  }
  for (std::string* text : {&FDCAName, &FComputerName, &FComputerDomainName, &FUserDomainName, &FUsername,
                            &FManufacturer, &FWinVersion, &FWinSessionName, &FLanguageCode, &FCountryCode,
                            &FUserGroups, &FExeName, &FExePath, &FExeVersion})
    LowerCaseInPlace(*text);
  if (const auto privacy = CurrentPrivacy()) {
    if (FExeIsABrowser && !privacy->IncludeBrowserWindowTitle) FWindowTitle.clear();
    if (!FExeIsABrowser && !privacy->IncludeNonBrowserWindowTitle) FWindowTitle.clear();
    if (!privacy->IncludeBrowserURL) FURL.clear();
    if (privacy->IncludeIPAddress) FIPAddress = "127.0.0.1";
  }
}

float TLmrEvent::UserSessionElapsedTime() const {
  const int64_t now = GetNowAsUTCEpochTimeMilli();
  if (now == 0) return 0;
  return static_cast<float>(static_cast<double>(now - FUserSessionEpochStartTime) / 1000.0);
}

std::string TLmrEvent::URLRoot() const {
  std::string_view protocol, host;
  if (!eventtext::URLRootParts(FURL, protocol, host)) return GetURLRoot(FURL);
  std::string root;
  root.reserve(protocol.size() + host.size() + 4);
  root.append(protocol).append("://").append(host) += '/';
  return root;
}

float TLmrEvent::UserWaitTime() const { return FCursorWaitTime + FAppResponseTime + FWindowNotRespondingTime; }

float TLmrEvent::DXR() const {
  if (!(FActiveTime > 0)) return 0;
  const long double wait = static_cast<long double>(FCursorWaitTime) + static_cast<long double>(FAppResponseTime) +
                           static_cast<long double>(FWindowNotRespondingTime);
  return static_cast<float>(wait / static_cast<long double>(FActiveTime) * 100.0L);
}

bool TLmrEvent::CPUBottleneckDetected() const { return FRUCPUUtil > 80; }
bool TLmrEvent::RAMBottleneckDetected() const { return FRURAMUtil > 80; }
bool TLmrEvent::DiskBottleneckDetected() const { return FRULongestDiskQueue > 2; }
bool TLmrEvent::NetBottleneckDetected() const { return FRULargestNetInputUtil > 80 || FRULongestNetOutputQueue > 2; }

int32_t TLmrEvent::ResourceBottleneckCount() const {
  return static_cast<int32_t>(CPUBottleneckDetected()) + static_cast<int32_t>(RAMBottleneckDetected()) +
         static_cast<int32_t>(DiskBottleneckDetected()) + static_cast<int32_t>(NetBottleneckDetected());
}

std::string TLmrEvent::ComputerID(const std::string& Separator) const {
  return FComputerDomainName + Separator + FComputerName;
}

std::string TLmrEvent::LogonID(const std::string& Separator) const { return FUserDomainName + Separator + FUsername; }

std::string TLmrEvent::ExeID(const std::string& Separator) const { return FExeName + Separator + FExeVersion; }

void TLmrEvent::CopyFrom(const TLmrEvent& s) {
  if (&s == this) return;
  FEventType = s.FEventType;
  FEpochTimestamp = s.FEpochTimestamp;
  FEventTime = s.FEventTime;
  FLocalEventTime = s.FLocalEventTime;
  FTimeZoneBias = s.FTimeZoneBias;
  FComputerName = s.FComputerName;
  FComputerDomainName = s.FComputerDomainName;
  FIPAddress = s.FIPAddress;
  FManufacturer = s.FManufacturer;
  FWinVersion = s.FWinVersion;
  FPortable = s.FPortable;
  FLmrHubVerNo = s.FLmrHubVerNo;
  FUserDomainName = s.FUserDomainName;
  FUsername = s.FUsername;
  FDCAPID = s.FDCAPID;
  FDCAName = s.FDCAName;
  FUserGroups = s.FUserGroups;
  FLanguageCode = s.FLanguageCode;
  FCountryCode = s.FCountryCode;
  FWinSessionName = s.FWinSessionName;
  FWinStationName = s.FWinStationName;
  FWinSessionNo = s.FWinSessionNo;
  FLmrUserSessionID = s.FLmrUserSessionID;
  FUserSessionEpochStartTime = s.FUserSessionEpochStartTime;
  FExePID = s.FExePID;
  FExeName = s.FExeName;
  FExePath = s.FExePath;
  FExeVersion = s.FExeVersion;
  FExeIsABrowser = s.FExeIsABrowser;
  FURL = s.FURL;
  FWindowTitle = s.FWindowTitle;
  FWindowClass = s.FWindowClass;
  FWindowRect = s.FWindowRect;
  FLogonEventType = s.FLogonEventType;
  FLogonDelayTime = s.FLogonDelayTime;
  FActiveTime = s.FActiveTime;
  FCursorWaitTime = s.FCursorWaitTime;
  FWindowNotRespondingTime = s.FWindowNotRespondingTime;
  FAppResponseTime = s.FAppResponseTime;
  FProgLaunchTime = s.FProgLaunchTime;
  FRUCPUUtil = s.FRUCPUUtil;
  FRURAMUtil = s.FRURAMUtil;
  FRULongestDiskQueue = s.FRULongestDiskQueue;
  FRULongestDiskQueueName = s.FRULongestDiskQueueName;
  FRULargestNetInputUtil = s.FRULargestNetInputUtil;
  FRULargestNetInputUtilName = s.FRULargestNetInputUtilName;
  FRULongestNetOutputQueue = s.FRULongestNetOutputQueue;
  FRULongestNetOutputQueueName = s.FRULongestNetOutputQueueName;
  FHardwareConfigHash = s.FHardwareConfigHash;
  FHardwareConfig = s.FHardwareConfig;
  FHardwareConfigDiffs = s.FHardwareConfigDiffs;
  FHardwareConfigPrevHash = s.FHardwareConfigPrevHash;
  FSoftwareConfigHash = s.FSoftwareConfigHash;
  FSoftwareConfig = s.FSoftwareConfig;
  FSoftwareConfigDiffs = s.FSoftwareConfigDiffs;
  FSoftwareConfigPrevHash = s.FSoftwareConfigPrevHash;
  FRTTCitrixLatencyLastRecorded = s.FRTTCitrixLatencyLastRecorded;
  FRTTCitrixLatencyAvg = s.FRTTCitrixLatencyAvg;
  FRTTCitrixLatencyStdDev = s.FRTTCitrixLatencyStdDev;
  FRDPCurrentTCPRTT = s.FRDPCurrentTCPRTT;
  FRDPCurrentUDPRTT = s.FRDPCurrentUDPRTT;
  FRDPCurrentTCPBandwidth = s.FRDPCurrentTCPBandwidth;
  FRDPCurrentUDPBandwidth = s.FRDPCurrentUDPBandwidth;
  FPCoIPRoundTripLatency = s.FPCoIPRoundTripLatency;
  FOrignalLmrEventFilePath = s.FOrignalLmrEventFilePath;
  FOrignalPayloadType = s.FOrignalPayloadType;
}

}  // namespace lmr
