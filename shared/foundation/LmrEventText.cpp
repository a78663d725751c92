// Text forms of the event record: JSON, XML, NVP, CSV and the configuration-history row; fields set
// and read by name. The way back from JSON is in LmrEventJSONRead.cpp, the staging row in
// LmrEventStagingRow.cpp.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "LmrTextEncoding.h"
#include "Debug.h"
#include "JSONEncodeDecode.h"
#include "LmrCSVBuilder.h"
#include "LmrEvent.h"
#include "LmrEventTextParts.h"
#include "LmrJSONBuilder.h"
#include "LmrJSONLimits.h"
#include "LmrNVPBuilder.h"
#include "LmrLib.h"
#include "LmrTextBuilderValues.h"
#include "LmrXMLBuilder.h"
#include "ProcessMetrics.h"

namespace lmr {

namespace eventtext {

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool URLRootParts(std::string_view url, std::string_view& protocol, std::string_view& host) {
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  protocol = url.substr(0, sep);
  const size_t start = sep + 3;
  const size_t end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  size_t colon = std::string_view::npos;
  if (!authority.empty() && authority[0] == '[') {  // IPv6 literal
    const size_t close = authority.find(']');
    colon = close == std::string_view::npos ? std::string_view::npos : authority.find(':', close);
  } else {
    colon = authority.find(':');
  }
  host = authority.substr(0, colon);
  return !protocol.empty() || !host.empty();
}

std::string FormatDateTime(TDateTime value, const char* format, bool withMs) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[64];
  if (withMs)
    std::snprintf(buf, sizeof buf, format, y, mo, d, h, mi, s, ms);
  else
    std::snprintf(buf, sizeof buf, format, y, mo, d, h, mi, s);
  return buf;
}

// The 70 pairs of the JSON, XML, NVP and CSV forms. `swapComputerNames` writes ComputerName first (CSV).
template <class TBuilder>
void AddAllPairs(TLmrEvent& e, TBuilder& b, bool swapComputerNames) {
  constexpr bool kXML = std::is_same_v<TBuilder, TLmrXMLBuilder>;
  b.AddNameValuePair("ID", e.FID);
  b.AddNameValuePair("EventType", e.FEventType);
  b.AddNameValuePair("EpochTimestamp", e.FEpochTimestamp);
  b.AddNameValuePair("EventTime", e.FEventTime);
  b.AddNameValuePair("LocalEventTime", e.FLocalEventTime);
  b.AddNameValuePair("TimeZoneBias", e.FTimeZoneBias);
  if (swapComputerNames) {
    b.AddNameValuePair("ComputerName", e.FComputerName);
    b.AddNameValuePair("ComputerDomainName", e.FComputerDomainName);
  } else {
    b.AddNameValuePair("ComputerDomainName", e.FComputerDomainName);
    b.AddNameValuePair("ComputerName", e.FComputerName);
  }
  b.AddNameValuePair("IPAddress", e.FIPAddress);
  b.AddNameValuePair("Manufacturer", e.FManufacturer);
  b.AddNameValuePair("WinVersion", e.FWinVersion);
  b.AddNameValuePair("Portable", e.FPortable);
  b.AddNameValuePair("LmrHubVerNo", e.FLmrHubVerNo);
  b.AddNameValuePair("UserDomainName", e.FUserDomainName);
  b.AddNameValuePair("UserName", e.FUsername);
  b.AddNameValuePair("UserGroups", e.FUserGroups);
  b.AddNameValuePair("LanguageCode", e.FLanguageCode);
  b.AddNameValuePair("CountryCode", e.FCountryCode);
  b.AddNameValuePair("WinSessionName", e.FWinSessionName);
  b.AddNameValuePair("WinStationName", e.FWinStationName);
  b.AddNameValuePair("WinSessionNo", e.FWinSessionNo);
  b.AddNameValuePair("LmrUserSessionID", e.FLmrUserSessionID);
  if constexpr (kXML)
    b.AddNameValuePair("UserSessionEpochStartTime", e.FUserSessionEpochStartTime);
  else
    b.AddNameValuePair("UserSessionEpochStartTime", std::to_string(e.FUserSessionEpochStartTime));
  b.AddNameValuePair("PID", e.FExePID);
  b.AddNameValuePair("ExeName", e.FExeName);
  b.AddNameValuePair("ExePath", e.FExePath);
  b.AddNameValuePair("ExeVersion", e.FExeVersion);
  b.AddNameValuePair("WindowTitle", e.FWindowTitle);
  b.AddNameValuePair("WindowClass", e.FWindowClass);
  b.AddNameValuePair("WindowRect", e.FWindowRect);
  b.AddNameValuePair("ExeIsABrowser", e.FExeIsABrowser);
  b.AddNameValuePair("URL", e.FURL);
  b.AddNameValuePair("LogonEventType", e.FLogonEventType);
  b.AddNameValuePair("LogonDelayTime", e.FLogonDelayTime);
  b.AddNameValuePair("ActiveTime", e.FActiveTime);
  b.AddNameValuePair("UserWaitTime", e.UserWaitTime());
  b.AddNameValuePair("AppResponseTime", e.FAppResponseTime);
  b.AddNameValuePair("CursorWaitTime", e.FCursorWaitTime);
  b.AddNameValuePair("WindowNotRespondingTime", e.FWindowNotRespondingTime);
  b.AddNameValuePair("ProgLaunchTime", e.FProgLaunchTime);
  b.AddNameValuePair("DXR", e.DXR());
  b.AddNameValuePair("RUCPUUtil", e.FRUCPUUtil);
  b.AddNameValuePair("RURAMUtil", e.FRURAMUtil);
  b.AddNameValuePair("RULongestDiskQueue", e.FRULongestDiskQueue);
  b.AddNameValuePair("RULongestDiskQueueName", e.FRULongestDiskQueueName);
  b.AddNameValuePair("RULargestNetInputUtil", e.FRULargestNetInputUtil);
  b.AddNameValuePair("RULargestNetInputUtilName", e.FRULargestNetInputUtilName);
  b.AddNameValuePair("RULargestNetOutputQueue", e.FRULongestNetOutputQueue);
  b.AddNameValuePair("RULargestNetOutputQueueName", e.FRULongestNetOutputQueueName);
  b.AddNameValuePair("CPUBottleneckDetected", e.CPUBottleneckDetected());
  b.AddNameValuePair("RAMBottleneckDetected", e.RAMBottleneckDetected());
  b.AddNameValuePair("DISKBottleneckDetected", e.DiskBottleneckDetected());
  b.AddNameValuePair("NETBottleneckDetected", e.NetBottleneckDetected());
  b.AddNameValuePair("ResourceBottleneckCount", e.ResourceBottleneckCount());
  b.AddNameValuePair("HardwareConfigHash", e.FHardwareConfigHash);
  b.AddNameValuePair("HardwareConfig", e.FHardwareConfig);
  b.AddNameValuePair("HardwareConfigDiffs", e.FHardwareConfigDiffs);
  b.AddNameValuePair("HardwareConfigPrevHash", e.FHardwareConfigPrevHash);
  b.AddNameValuePair("SoftwareConfigHash", e.FSoftwareConfigHash);
  b.AddNameValuePair("SoftwareConfig", e.FSoftwareConfig);
  b.AddNameValuePair("SoftwareConfigDiffs", e.FSoftwareConfigDiffs);
  b.AddNameValuePair("SoftwareConfigPrevHash", e.FSoftwareConfigPrevHash);
  b.AddNameValuePair("RTTCitrixLatencyLastRecorded", e.FRTTCitrixLatencyLastRecorded);
  b.AddNameValuePair("RTTCitrixLatencyAvg", e.FRTTCitrixLatencyAvg);
  b.AddNameValuePair("RTTCitrixLatencyStdDev", e.FRTTCitrixLatencyStdDev);
  b.AddNameValuePair("RDPCurrentTCPRTT", e.FRDPCurrentTCPRTT);
  b.AddNameValuePair("RDPCurrentUDPRTT", e.FRDPCurrentUDPRTT);
  b.AddNameValuePair("RDPCurrentTCPBandwidth", e.FRDPCurrentTCPBandwidth);
  b.AddNameValuePair("RDPCurrentUDPBandwidth", e.FRDPCurrentUDPBandwidth);
  b.AddNameValuePair("PCoIPRoundTripLatency", e.FPCoIPRoundTripLatency);
}

template <class TInt>
TInt IntOrZero(std::string_view text) {
  TInt value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto res = std::from_chars(first, last, value);
  if (res.ec != std::errc() || res.ptr != last || first == last) return 0;
  return value;
}

int64_t Int64OrZero(std::string_view text) { return IntOrZero<int64_t>(text); }
int32_t Int32OrZero(std::string_view text) { return IntOrZero<int32_t>(text); }

float FloatOrZero(std::string_view text) {
  float value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto res = std::from_chars(first, last, value);
  if (res.ec != std::errc() || res.ptr != last || first == last || !std::isfinite(value)) return 0;
  return value;
}

// "true" / "false" in any case, else a number other than 0.
bool BoolOrFalse(std::string_view text) {
  auto is = [&text](std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lowerWord[i]) return false;
    }
    return true;
  };
  if (is("true")) return true;
  if (is("false")) return false;
  double number = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), number);
  if (res.ec == std::errc() && res.ptr == text.data() + text.size() && !text.empty()) return number != 0;
  return false;
}

namespace {

void SetEpochTimestamp(TLmrEvent& e, const std::string& v) {
  e.FEpochTimestamp = Int64OrZero(v);
  e.FEventTime = ConvEpochTimeMilliToUTCDateTime(e.FEpochTimestamp);
  e.FLocalEventTime = e.FEventTime + e.FTimeZoneBias / 24.0;
}

void SetTimeZoneBias(TLmrEvent& e, const std::string& v) {
  e.FTimeZoneBias = Int32OrZero(v);
  e.FLocalEventTime = e.FEventTime + e.FTimeZoneBias / 24.0;
}

#define LMR_FIELD(key, kind, conf, text, i64, i32, real, flag, setter) \
  TField { key, setter, TFieldKind::kind, conf, text, i64, i32, real, flag }
#define LMR_TEXT_AS(key, field, conf) \
  LMR_FIELD(key, Text, conf, &TLmrEvent::field, nullptr, nullptr, nullptr, nullptr, \
            [](TLmrEvent& e, const std::string& v) { e.field = v; })
#define LMR_TEXT(key, field) LMR_TEXT_AS(key, field, false)
#define LMR_CONF(key, field) LMR_TEXT_AS(key, field, true)
#define LMR_INT64(key, field) \
  LMR_FIELD(key, Int64, false, nullptr, &TLmrEvent::field, nullptr, nullptr, nullptr, \
            [](TLmrEvent& e, const std::string& v) { e.field = Int64OrZero(v); })
#define LMR_INT32(key, field) \
  LMR_FIELD(key, Int32, false, nullptr, nullptr, &TLmrEvent::field, nullptr, nullptr, \
            [](TLmrEvent& e, const std::string& v) { e.field = Int32OrZero(v); })
#define LMR_FLOAT(key, field) \
  LMR_FIELD(key, Float, false, nullptr, nullptr, nullptr, &TLmrEvent::field, nullptr, \
            [](TLmrEvent& e, const std::string& v) { e.field = FloatOrZero(v); })
#define LMR_BOOL(key, field) \
  LMR_FIELD(key, Bool, false, nullptr, nullptr, nullptr, nullptr, &TLmrEvent::field, \
            [](TLmrEvent& e, const std::string& v) { e.field = BoolOrFalse(v); })
#define LMR_OTHER(key, setter) LMR_FIELD(key, Other, false, nullptr, nullptr, nullptr, nullptr, nullptr, setter)
#define LMR_IGNORE(key) \
  LMR_FIELD(key, Ignore, false, nullptr, nullptr, nullptr, nullptr, nullptr, [](TLmrEvent&, const std::string&) {})

// Keys in lower case.
const TField kFields[] = {
    LMR_INT64("id", FID),
    LMR_INT64("dcapid", FDCAPID),
    LMR_INT64("winsessionno", FWinSessionNo),
    LMR_INT64("usersessionepochstarttime", FUserSessionEpochStartTime),
    LMR_INT64("pid", FExePID),
    LMR_OTHER("epochtimestamp", SetEpochTimestamp),
    LMR_OTHER("timezonebias", SetTimeZoneBias),
    LMR_INT32("logoneventtype", FLogonEventType),
    LMR_INT32("rulongestdiskqueue", FRULongestDiskQueue),
    LMR_INT32("rulargestnetoutputqueue", FRULongestNetOutputQueue),
    LMR_BOOL("portable", FPortable),
    LMR_BOOL("exeisabrowser", FExeIsABrowser),
    LMR_FLOAT("logondelaytime", FLogonDelayTime),
    LMR_FLOAT("activetime", FActiveTime),
    LMR_FLOAT("cursorwaittime", FCursorWaitTime),
    LMR_FLOAT("windownotrespondingtime", FWindowNotRespondingTime),
    LMR_FLOAT("appresponsetime", FAppResponseTime),
    LMR_FLOAT("proglaunchtime", FProgLaunchTime),
    LMR_FLOAT("rttcitrixlatencylastrecorded", FRTTCitrixLatencyLastRecorded),
    LMR_FLOAT("rttcitrixlatencyavg", FRTTCitrixLatencyAvg),
    LMR_FLOAT("rttcitrixlatencystddev", FRTTCitrixLatencyStdDev),
    LMR_FLOAT("rdpcurrenttcprtt", FRDPCurrentTCPRTT),
    LMR_FLOAT("rdpcurrentudprtt", FRDPCurrentUDPRTT),
    LMR_FLOAT("rdpcurrenttcpbandwidth", FRDPCurrentTCPBandwidth),
    LMR_FLOAT("rdpcurrentudpbandwidth", FRDPCurrentUDPBandwidth),
    LMR_FLOAT("pcoiproundtriplatency", FPCoIPRoundTripLatency),
    LMR_FLOAT("rucpuutil", FRUCPUUtil),
    LMR_FLOAT("ruramutil", FRURAMUtil),
    LMR_FLOAT("rulargestnetinpututil", FRULargestNetInputUtil),
    LMR_TEXT("eventtype", FEventType),
    LMR_TEXT("computername", FComputerName),
    LMR_TEXT("computerdomainname", FComputerDomainName),
    LMR_TEXT("ipaddress", FIPAddress),
    LMR_TEXT("manufacturer", FManufacturer),
    LMR_TEXT("winversion", FWinVersion),
    LMR_TEXT("lmrhubverno", FLmrHubVerNo),
    LMR_TEXT("userdomainname", FUserDomainName),
    LMR_TEXT("username", FUsername),
    LMR_TEXT("dcaname", FDCAName),
    LMR_TEXT("usergroups", FUserGroups),
    LMR_TEXT("languagecode", FLanguageCode),
    LMR_TEXT("countrycode", FCountryCode),
    LMR_TEXT("winsessionname", FWinSessionName),
    LMR_TEXT("winstationname", FWinStationName),
    LMR_TEXT("lmrusersessionid", FLmrUserSessionID),
    LMR_TEXT("exename", FExeName),
    LMR_TEXT("exepath", FExePath),
    LMR_TEXT("exeversion", FExeVersion),
    LMR_TEXT("url", FURL),
    LMR_TEXT("windowtitle", FWindowTitle),
    LMR_TEXT("windowclass", FWindowClass),
    LMR_TEXT("windowrect", FWindowRect),
    LMR_TEXT("rulongestdiskqueuename", FRULongestDiskQueueName),
    LMR_TEXT("rulargestnetinpututilname", FRULargestNetInputUtilName),
    LMR_TEXT("rulargestnetoutputqueuename", FRULongestNetOutputQueueName),
    LMR_CONF("hardwareconfighash", FHardwareConfigHash),
    LMR_CONF("hardwareconfig", FHardwareConfig),
    LMR_CONF("hardwareconfigdiffs", FHardwareConfigDiffs),
    LMR_CONF("hardwareconfigprevhash", FHardwareConfigPrevHash),
    LMR_CONF("softwareconfighash", FSoftwareConfigHash),
    LMR_CONF("softwareconfig", FSoftwareConfig),
    LMR_CONF("softwareconfigdiffs", FSoftwareConfigDiffs),
    LMR_CONF("softwareconfigprevhash", FSoftwareConfigPrevHash),
    LMR_IGNORE("eventtime"),
    LMR_IGNORE("localeventtime"),
    LMR_IGNORE("userwaittime"),
    LMR_IGNORE("dxr"),
    LMR_IGNORE("cpubottleneckdetected"),
    LMR_IGNORE("rambottleneckdetected"),
    LMR_IGNORE("diskbottleneckdetected"),
    LMR_IGNORE("netbottleneckdetected"),
    LMR_IGNORE("resourcebottleneckcount"),
};
static_assert(std::size(kFields) <= kMaxFields);

#undef LMR_FIELD
#undef LMR_TEXT_AS
#undef LMR_TEXT
#undef LMR_CONF
#undef LMR_INT64
#undef LMR_INT32
#undef LMR_FLOAT
#undef LMR_BOOL
#undef LMR_OTHER
#undef LMR_IGNORE

const std::unordered_map<std::string_view, const TField*>& FieldsByName() {
  static const std::unordered_map<std::string_view, const TField*> fields = [] {
    std::unordered_map<std::string_view, const TField*> m;
    for (const TField& f : kFields) m.emplace(f.Name, &f);
    return m;
  }();
  return fields;
}

}  // namespace

const TField* FieldOf(std::string_view name) {
  char lower[32];  // longer than every field name
  if (name.size() > sizeof lower) return nullptr;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const auto& fields = FieldsByName();
  const auto it = fields.find(std::string_view(lower, name.size()));
  return it == fields.end() ? nullptr : it->second;
}

size_t FieldIndex(const TField& field) { return static_cast<size_t>(&field - kFields); }

// The setter of a name in any case; nullptr for an unknown name.
TSetter SetterOf(const std::string& name) {
  const TField* field = FieldOf(name);
  return field ? field->Setter : nullptr;
}

void SetFieldFromText(TLmrEvent& e, const TField& f, std::string_view text) {
  switch (f.Kind) {
    case TFieldKind::Text: (e.*f.Text).assign(text); break;
    case TFieldKind::Int64: e.*f.Int64 = Int64OrZero(text); break;
    case TFieldKind::Int32: e.*f.Int32 = Int32OrZero(text); break;
    case TFieldKind::Float: e.*f.Float = FloatOrZero(text); break;
    case TFieldKind::Bool: e.*f.Bool = BoolOrFalse(text); break;
    case TFieldKind::Ignore: break;
    case TFieldKind::Other: {
      thread_local std::string value;  // kept: no allocation per call
      value.assign(text);
      f.Setter(e, value);
      break;
    }
  }
}

}  // namespace eventtext

using namespace eventtext;

std::string TLmrEvent::ToFormat(const std::string& PDataFormat) {
  const std::string format = UpperAscii(PDataFormat);
  if (format == "XML") return ToXML();
  if (format == "NVP") return ToNVP();
  if (format == "CSV") return ToCSV();
  if (format == "JSON") return ToJSON();
  return "";
}

std::string TLmrEvent::ToJSON() {
  StandardiseEventValues();
  TLmrJSONBuilder b(true);
  AddAllPairs(*this, b, false);
  return b.ToJson();
}

std::string TLmrEvent::ToXML() {
  StandardiseEventValues();
  TLmrXMLBuilder b;
  AddAllPairs(*this, b, false);
  return b.ToXML();
}

std::string TLmrEvent::ToNVP() {
  StandardiseEventValues();
  TLmrNVPBuilder b(",");
  AddAllPairs(*this, b, false);
  return b.ToNVP();
}

std::string TLmrEvent::ToCSV() {
  StandardiseEventValues();
  TLmrCSVBuilder b(false);
  AddAllPairs(*this, b, true);
  std::string out = b.ToCSVHeader();
  out += "\r\n";
  out += b.ToCSVValues();
  return out;
}

std::string TLmrEvent::ToNVPShort() {
  StandardiseEventValues();
  TLmrNVPBuilder b(",");
  b.AddNameValuePair("EventType", FEventType);
  b.AddNameValuePair("LocalEventTime", FLocalEventTime);
  b.AddNameValuePair("ExeName", FExeName);
  b.AddNameValuePair("ActiveTime", FActiveTime);
  b.AddNameValuePair("AppResponseTime", FAppResponseTime);
  b.AddNameValuePair("CursorWaitTime", FCursorWaitTime);
  b.AddNameValuePair("WindowNotRespondingTime", FWindowNotRespondingTime);
  b.AddNameValuePair("ProgLaunchTime", FProgLaunchTime);
  b.AddNameValuePair("URL", FURL);
  return b.ToNVP();
}

std::string TLmrEvent::ConfLogFieldsOnlyToCSV() {
  StandardiseEventValues();
  TLmrCSVBuilder b(true);
  b.AddNameValuePair("ID", FID);
  b.AddNameValuePair("EventTime", FormatDateTime(FEventTime, "%04d-%02d-%02d %02d:%02d:%02d.%03d", true));
  b.AddNameValuePair("ComputerDomainName", FComputerDomainName);
  b.AddNameValuePair("ComputerName", FComputerName);
  b.AddNameValuePair("HardwareConfigHash", FHardwareConfigHash);
  b.AddNameValuePair("HardwareConfig", FHardwareConfig);
  b.AddNameValuePair("HardwareConfigDiffs", FHardwareConfigDiffs);
  b.AddNameValuePair("HardwareConfigPrevHash", FHardwareConfigPrevHash);
  b.AddNameValuePair("SoftwareConfigHash", FSoftwareConfigHash);
  b.AddNameValuePair("SoftwareConfig", FSoftwareConfig);
  b.AddNameValuePair("SoftwareConfigDiffs", FSoftwareConfigDiffs);
  b.AddNameValuePair("SoftwareConfigPrevHash", FSoftwareConfigPrevHash);
  return b.ToCSVValues();
}

std::string TLmrEvent::GetFieldValueAsString(const std::string& n) const {
  using textbuilder::TwoDecimals;
  if (n == "EventType") return FEventType;
  if (n == "EventTime") return FormatDateTime(FEventTime, "%04d-%02d-%02d-%02d-%02d-%02d-%03d", true);
  if (n == "EpochTimestamp") return std::to_string(FEpochTimestamp);
  if (n == "TimeZoneBias") return std::to_string(FTimeZoneBias);
  if (n == "DCAPID") return std::to_string(FDCAPID);
  if (n == "WinSessionNo") return std::to_string(FWinSessionNo);
  if (n == "UserSessionEpochStartTime") return std::to_string(FUserSessionEpochStartTime);
  if (n == "PID") return std::to_string(FExePID);
  if (n == "Portable") return FPortable ? "-1" : "0";
  static const std::pair<const char*, std::string TLmrEvent::*> texts[] = {
      {"ComputerName", &TLmrEvent::FComputerName},
      {"ComputerDomainName", &TLmrEvent::FComputerDomainName},
      {"IPAddress", &TLmrEvent::FIPAddress},
      {"Manufacturer", &TLmrEvent::FManufacturer},
      {"WinVersion", &TLmrEvent::FWinVersion},
      {"LmrHubVerNo", &TLmrEvent::FLmrHubVerNo},
      {"UserDomainName", &TLmrEvent::FUserDomainName},
      {"UserName", &TLmrEvent::FUsername},
      {"DCAName", &TLmrEvent::FDCAName},
      {"UserGroups", &TLmrEvent::FUserGroups},
      {"LanguageCode", &TLmrEvent::FLanguageCode},
      {"CountryCode", &TLmrEvent::FCountryCode},
      {"WinSessionName", &TLmrEvent::FWinSessionName},
      {"WinStationName", &TLmrEvent::FWinStationName},
      {"LmrUserSessionID", &TLmrEvent::FLmrUserSessionID},
      {"ExeName", &TLmrEvent::FExeName},
      {"ExePath", &TLmrEvent::FExePath},
      {"ExeVersion", &TLmrEvent::FExeVersion},
      {"WindowTitle", &TLmrEvent::FWindowTitle},
      {"WindowClass", &TLmrEvent::FWindowClass},
      {"WindowRect", &TLmrEvent::FWindowRect},
      {"URL", &TLmrEvent::FURL},
      {"RULongestDiskQueueName", &TLmrEvent::FRULongestDiskQueueName},
      {"RULargestNetInputUtilName", &TLmrEvent::FRULargestNetInputUtilName},
      {"RULargestNetOutputQueueName", &TLmrEvent::FRULongestNetOutputQueueName},
      {"HardwareConfigHash", &TLmrEvent::FHardwareConfigHash},
      {"HardwareConfig", &TLmrEvent::FHardwareConfig},
      {"HardwareConfigDiffs", &TLmrEvent::FHardwareConfigDiffs},
      {"HardwareConfigPrevHash", &TLmrEvent::FHardwareConfigPrevHash},
      {"SoftwareConfigHash", &TLmrEvent::FSoftwareConfigHash},
      {"SoftwareConfig", &TLmrEvent::FSoftwareConfig},
      {"SoftwareConfigDiffs", &TLmrEvent::FSoftwareConfigDiffs},
      {"SoftwareConfigPrevHash", &TLmrEvent::FSoftwareConfigPrevHash},
      {"OrignalLmrEventFilePath", &TLmrEvent::FOrignalLmrEventFilePath},
      {"OrignalPayloadType", &TLmrEvent::FOrignalPayloadType},
  };
  for (const auto& [key, member] : texts)
    if (n == key) return this->*member;
  if (n == "RULongestDiskQueue") return std::to_string(FRULongestDiskQueue);
  if (n == "RULargestNetOutputQueue") return std::to_string(FRULongestNetOutputQueue);
  static const std::pair<const char*, float TLmrEvent::*> reals[] = {
      {"LogonDelayTime", &TLmrEvent::FLogonDelayTime},
      {"CursorWaitTime", &TLmrEvent::FCursorWaitTime},
      {"WindowNotRespondingTime", &TLmrEvent::FWindowNotRespondingTime},
      {"AppResponseTime", &TLmrEvent::FAppResponseTime},
      {"ProgLaunchTime", &TLmrEvent::FProgLaunchTime},
      {"RTTCitrixLatencyLastRecorded", &TLmrEvent::FRTTCitrixLatencyLastRecorded},
      {"RTTCitrixLatencyAvg", &TLmrEvent::FRTTCitrixLatencyAvg},
      {"RTTCitrixLatencyStdDev", &TLmrEvent::FRTTCitrixLatencyStdDev},
      {"RDPCurrentTCPRTT", &TLmrEvent::FRDPCurrentTCPRTT},
      {"RDPCurrentUDPRTT", &TLmrEvent::FRDPCurrentUDPRTT},
      {"RDPCurrentTCPBandwidth", &TLmrEvent::FRDPCurrentTCPBandwidth},
      {"RDPCurrentUDPBandwidth", &TLmrEvent::FRDPCurrentUDPBandwidth},
      {"PCoIPRoundTripLatency", &TLmrEvent::FPCoIPRoundTripLatency},
      {"RUCPUUtil", &TLmrEvent::FRUCPUUtil},
      {"RURAMUtil", &TLmrEvent::FRURAMUtil},
      {"RULargestNetInputUtil", &TLmrEvent::FRULargestNetInputUtil},
  };
  for (const auto& [key, member] : reals)
    if (n == key) return TwoDecimals(this->*member);
  UOutputDebugString("Warning - GetFieldValueAsString - Unknown value name: " + n, 1);
  return "";
}

void TLmrEvent::QueryStringSubstituteFieldValue(std::string& PQueryString) const {
  using textbuilder::TwoDecimals;
  const std::string& in = PQueryString;
  if (in.find('$') == std::string::npos) return;
  auto valueOf = [this](const std::string& lowerKey, std::string& out) -> bool {
    auto flag = [](bool v) { return std::string(v ? "True" : "False"); };
    if (lowerKey == "timezonebias") out = std::to_string(FTimeZoneBias);
    else if (lowerKey == "epochtimestamp") out = std::to_string(FEpochTimestamp);
    else if (lowerKey == "computername") out = JSONEscapeString(FComputerName);
    else if (lowerKey == "computerdomainname") out = JSONEscapeString(FComputerDomainName);
    else if (lowerKey == "ipaddress") out = JSONEscapeString(FIPAddress);
    else if (lowerKey == "manufacturer") out = JSONEscapeString(FManufacturer);
    else if (lowerKey == "winversion") out = JSONEscapeString(FWinVersion);
    else if (lowerKey == "portable") out = flag(FPortable);
    else if (lowerKey == "lmrhubverno") out = JSONEscapeString(FLmrHubVerNo);
    else if (lowerKey == "userdomainname") out = JSONEscapeString(FUserDomainName);
    else if (lowerKey == "username") out = JSONEscapeString(FUsername);
    else if (lowerKey == "dcapid") out = std::to_string(FDCAPID);
    else if (lowerKey == "dcaname") out = JSONEscapeString(FDCAName);
    else if (lowerKey == "usergroups") out = JSONEscapeString(FUserGroups);
    else if (lowerKey == "languagecode") out = JSONEscapeString(FLanguageCode);
    else if (lowerKey == "countrycode") out = JSONEscapeString(FCountryCode);
    else if (lowerKey == "winsessionname") out = JSONEscapeString(FWinSessionName);
    else if (lowerKey == "winstationname") out = JSONEscapeString(FWinStationName);
    else if (lowerKey == "winsessionno") out = std::to_string(FWinSessionNo);
    else if (lowerKey == "lmrusersessionid") out = JSONEscapeString(FLmrUserSessionID);
    else if (lowerKey == "usersessionepochstarttime") out = std::to_string(FUserSessionEpochStartTime);
    else if (lowerKey == "pid") out = std::to_string(FExePID);
    else if (lowerKey == "exename") out = JSONEscapeString(FExeName);
    else if (lowerKey == "exepath") out = JSONEscapeString(FExePath);
    else if (lowerKey == "exeversion") out = JSONEscapeString(FExeVersion);
    else if (lowerKey == "windowtitle") out = JSONEscapeString(FWindowTitle);
    else if (lowerKey == "windowclass") out = JSONEscapeString(FWindowClass);
    else if (lowerKey == "windowrect") out = JSONEscapeString(FWindowRect);
    else if (lowerKey == "url") out = JSONEscapeString(FURL);
    else if (lowerKey == "logoneventtype") out = std::to_string(FLogonEventType);
    else if (lowerKey == "logondelaytime") out = TwoDecimals(FLogonDelayTime);
    else if (lowerKey == "activetime") out = TwoDecimals(FActiveTime);
    else if (lowerKey == "userwaittime") out = TwoDecimals(UserWaitTime());
    else if (lowerKey == "windownotrespondingtime") out = TwoDecimals(FWindowNotRespondingTime);
    else if (lowerKey == "appresponsetime") out = TwoDecimals(FAppResponseTime);
    else if (lowerKey == "proglaunchtime") out = TwoDecimals(FProgLaunchTime);
    else if (lowerKey == "dxr") out = TwoDecimals(DXR());
    else if (lowerKey == "cpubottleneckdetected") out = flag(CPUBottleneckDetected());
    else if (lowerKey == "rambottleneckdetected") out = flag(RAMBottleneckDetected());
    else if (lowerKey == "diskbottleneckdetected") out = flag(DiskBottleneckDetected());
    else if (lowerKey == "netbottleneckdetected") out = flag(NetBottleneckDetected());
    else if (lowerKey == "resourcebottleneckcount") out = std::to_string(ResourceBottleneckCount());
    else return false;
    return true;
  };
  // One pass: inserted values are never searched for placeholders again.
  std::string out;
  out.reserve(in.size() + 64);
  size_t i = 0;
  while (i < in.size()) {
    const size_t open = in.find('$', i);
    if (open == std::string::npos) {
      out.append(in, i, std::string::npos);
      break;
    }
    out.append(in, i, open - i);
    const size_t close = in.find('$', open + 1);
    std::string value;
    if (close != std::string::npos && valueOf(LowerAscii(std::string_view(in).substr(open + 1, close - open - 1)), value)) {
      out += value;
      i = close + 1;
    } else {
      out += '$';
      i = open + 1;
    }
  }
  PQueryString = std::move(out);
}

}  // namespace lmr
