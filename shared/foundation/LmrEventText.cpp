// Text forms of the event record: JSON, XML, NVP, CSV, the staging row and the configuration-history
// row; fields set and read by name. The way back from JSON is in LmrEventJSONRead.cpp.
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
#include "LmrEventStagingValues.h"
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

namespace {

// A staging value as the CSV builder writes it. A staging row never holds a non-finite number: such a
// value is written as 0.00.
template <TStagingKind Kind, class T>
void AddStagingValue(TLmrCSVBuilder& b, std::string_view key, const T& value) {
  if constexpr (Kind == TStagingKind::Real) {
    float v = value;
    if (!std::isfinite(v)) {
      WriteErrorOrDiagnosticEntry(
          "Warning - EventFieldsOnlyToCSV - Non-finite value written as 0.00: " + std::string(key), etWarning, 1);
      v = 0;
    }
    b.AddNameValuePair(key, v);
  } else if constexpr (Kind == TStagingKind::Stamp) {
    b.AddNameValuePair(key, std::string_view(value));
  } else {
    b.AddNameValuePair(key, value);
  }
}

struct TStagingWriter {
  TStagingValue Value;
  void (*Add)(TLmrEvent& e, TLmrCSVBuilder& b);
};

// The event's URLRoot() in a buffer of the thread (valid until the next call).
std::string_view URLRootText(const std::string& url) {
  thread_local std::string root;
  std::string_view protocol, host;
  if (!URLRootParts(url, protocol, host)) {
    root = GetURLRoot(url);
    return root;
  }
  root.assign(protocol);
  root += "://";
  root += host;
  root += '/';
  return root;
}

// "YYYY-MM-DD hh:mm:ss" as "%04d-%02d-%02d %02d:%02d:%02d" writes it, without a std::string.
struct TStampText {
  char Text[64];
  size_t Size = 0;
  operator std::string_view() const { return std::string_view(Text, Size); }
};

TStampText Stamp(TDateTime value) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  TStampText out;
  const int parts[] = {mo, d, h, mi, s};
  bool twoDigits = y >= 0 && y <= 9999;
  for (int part : parts) twoDigits = twoDigits && part >= 0 && part <= 99;
  if (!twoDigits) {
    const int n = std::snprintf(out.Text, sizeof out.Text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    out.Size = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof out.Text - 1);
    return out;
  }
  char* p = out.Text;
  *p++ = static_cast<char>('0' + y / 1000);
  *p++ = static_cast<char>('0' + y / 100 % 10);
  *p++ = static_cast<char>('0' + y / 10 % 10);
  *p++ = static_cast<char>('0' + y % 10);
  const char separators[] = {'-', '-', ' ', ':', ':'};
  for (int i = 0; i < 5; ++i) {
    *p++ = separators[i];
    *p++ = static_cast<char>('0' + parts[i] / 10);
    *p++ = static_cast<char>('0' + parts[i] % 10);
  }
  out.Size = static_cast<size_t>(p - out.Text);
  return out;
}

#define LMR_STAGING(key, column, kind, expr) \
  TStagingWriter{{key, column, TStagingKind::kind}, [](TLmrEvent& e, TLmrCSVBuilder& b) { \
                   AddStagingValue<TStagingKind::kind>(b, std::string_view(key), expr); \
                 }}

const std::vector<TStagingWriter>& StagingWriters() {
  // Row order: the order of the columns in the staging file header.
  static const std::vector<TStagingWriter> writers = {
    LMR_STAGING("EventType", "lfue_event_type", Text, e.FEventType),
    LMR_STAGING("EpochTimestamp", "lfue_epoch_timestamp", Int, e.FEpochTimestamp),
    LMR_STAGING("EventTime", "lfue_event_time", Stamp, Stamp(e.FEventTime)),
    LMR_STAGING("LocalEventTime", "lfue_local_event_time", Stamp, Stamp(e.FLocalEventTime)),
    LMR_STAGING("TimeZoneBias", "lfue_time_zone_bias", Int, e.FTimeZoneBias),
    LMR_STAGING("ComputerDomainName", "lfue_computer_domain_name", Text, e.FComputerDomainName),
    LMR_STAGING("ComputerName", "lfue_computer_name", Text, e.FComputerName),
    LMR_STAGING("IPAddress", "lfue_ip_address", Text, e.FIPAddress),
    LMR_STAGING("Manufacturer", "lfue_manufacturer", Text, e.FManufacturer),
    LMR_STAGING("WinVersion", "lfue_win_version", Text, e.FWinVersion),
    LMR_STAGING("Portable", "lfue_portable", Bool, e.FPortable),
    LMR_STAGING("LmrHubVerNo", "lfue_Lmrhub_ver_no", Text, e.FLmrHubVerNo),
    LMR_STAGING("UserDomainName", "lfue_user_domain_name", Text, e.FUserDomainName),
    LMR_STAGING("UserName", "lfue_username", Text, e.FUsername),
    LMR_STAGING("LogonID", "lfue_logon_id", Text, e.LogonID("\\")),
    LMR_STAGING("DCAName", "lfue_dca_name", Text, e.FDCAName),
    LMR_STAGING("UserGroups", "lfue_user_groups", Text, e.FUserGroups),
    LMR_STAGING("LanguageCode", "lfue_language_code", Text, e.FLanguageCode),
    LMR_STAGING("CountryCode", "lfue_country_code", Text, e.FCountryCode),
    LMR_STAGING("WinSessionName", "lfue_win_session_name", Text, e.FWinSessionName),
    LMR_STAGING("WinStationName", "lfue_win_station_name", Text, e.FWinStationName),
    LMR_STAGING("WinSessionNo", "lfue_win_session_no", Int, e.FWinSessionNo),
    LMR_STAGING("LmrUserSessionID", "lfue_Lmr_user_session_id", Text, e.FLmrUserSessionID),
    LMR_STAGING("UserSessionEpochStartTime", "lfue_user_session_epoch_start_time", QuotedInt,
                std::to_string(e.FUserSessionEpochStartTime)),
    LMR_STAGING("PID", "lfue_exe_pid", Int, e.FExePID),
    LMR_STAGING("ExeName", "lfue_exe_name", Text, e.FExeName),
    LMR_STAGING("ExePath", "lfue_exe_path", Text, e.FExePath),
    LMR_STAGING("ExeVersion", "lfue_exe_version", Text, e.FExeVersion),
    LMR_STAGING("ExeIsABrowser", "lfue_exe_is_a_browser", Bool, e.FExeIsABrowser),
    LMR_STAGING("URL", "lfue_url", Text, e.FURL),
    LMR_STAGING("URLRoot", "lfue_url_root", Text, URLRootText(e.FURL)),
    LMR_STAGING("WindowTitle", "lfue_window_title", Text, e.FWindowTitle),
    LMR_STAGING("WindowClass", "lfue_window_class", Text, e.FWindowClass),
    LMR_STAGING("WindowRect", "lfue_window_rect", Text, e.FWindowRect),
    LMR_STAGING("LogonEventType", "lfue_logon_event_type", Int, e.FLogonEventType),
    LMR_STAGING("LogonDelayTime", "lfue_logon_delay_time", Real, e.FLogonDelayTime),
    LMR_STAGING("ActiveTime", "lfue_active_time", Real, e.FActiveTime),
    LMR_STAGING("UserWaitTime", "lfue_user_wait_time", Real, e.UserWaitTime()),
    LMR_STAGING("AppResponseTime", "lfue_app_response_time", Real, e.FAppResponseTime),
    LMR_STAGING("CursorWaitTime", "lfue_cursor_wait_time", Real, e.FCursorWaitTime),
    LMR_STAGING("WindowNotRespondingTime", "lfue_window_not_responding_time", Real, e.FWindowNotRespondingTime),
    LMR_STAGING("ProgLaunchTime", "lfue_prog_launch_time", Real, e.FProgLaunchTime),
    LMR_STAGING("DXR", "lfue_DXR", Real, e.DXR()),
    LMR_STAGING("RUCPUUtil", "lfue_ru_cpu_util", Real, e.FRUCPUUtil),
    LMR_STAGING("RURAMUtil", "lfue_ru_ram_util", Real, e.FRURAMUtil),
    LMR_STAGING("RULongestDiskQueue", "lfue_ru_longest_disk_queue", Int, e.FRULongestDiskQueue),
    LMR_STAGING("RULongestDiskQueueName", "lfue_ru_longest_disk_queue_name", Text, e.FRULongestDiskQueueName),
    LMR_STAGING("RULargestNetInputUtil", "lfue_ru_largest_net_input_util", Real, e.FRULargestNetInputUtil),
    LMR_STAGING("RULargestNetInputUtilName", "lfue_ru_largest_net_input_util_name", Text, e.FRULargestNetInputUtilName),
    LMR_STAGING("RULargestNetOutputQueue", "lfue_ru_longest_net_output_queue", Int, e.FRULongestNetOutputQueue),
    LMR_STAGING("RULargestNetOutputQueueName", "lfue_ru_longest_net_output_queue_name", Text,
                e.FRULongestNetOutputQueueName),
    LMR_STAGING("CPUBottleneckDetected", "lfue_cpu_bottleneck_detected", Bool, e.CPUBottleneckDetected()),
    LMR_STAGING("RAMBottleneckDetected", "lfue_ram_bottleneck_detected", Bool, e.RAMBottleneckDetected()),
    LMR_STAGING("DISKBottleneckDetected", "lfue_disk_bottleneck_detected", Bool, e.DiskBottleneckDetected()),
    LMR_STAGING("NETBottleneckDetected", "lfue_net_bottleneck_detected", Bool, e.NetBottleneckDetected()),
    LMR_STAGING("ResourceBottleneckCount", "lfue_resource_bottleneck_count", Int, e.ResourceBottleneckCount()),
    LMR_STAGING("HardwareConfigHash", "lfue_hardware_config_hash", Text, e.FHardwareConfigHash),
    LMR_STAGING("SoftwareConfigHash", "lfue_software_config_hash", Text, e.FSoftwareConfigHash),
    LMR_STAGING("RTTCitrixLatencyLastRecorded", "lfue_rtt_citrix_latency_last_recorded", Real,
                e.FRTTCitrixLatencyLastRecorded),
    LMR_STAGING("RTTCitrixLatencyAvg", "lfue_rtt_citrix_latency_avg", Real, e.FRTTCitrixLatencyAvg),
    LMR_STAGING("RTTCitrixLatencyStdDev", "lfue_rtt_citrix_latency_stddev", Real, e.FRTTCitrixLatencyStdDev),
    LMR_STAGING("RDPCurrentTCPRTT", "lfue_rdp_current_tcp_rtt", Real, e.FRDPCurrentTCPRTT),
    LMR_STAGING("RDPCurrentUDPRTT", "lfue_rdp_current_udp_rtt", Real, e.FRDPCurrentUDPRTT),
    LMR_STAGING("RDPCurrentTCPBandwidth", "lfue_rdp_current_tcp_bandwidth", Real, e.FRDPCurrentTCPBandwidth),
    LMR_STAGING("RDPCurrentUDPBandwidth", "lfue_rdp_current_udp_bandwidth", Real, e.FRDPCurrentUDPBandwidth),
    LMR_STAGING("PCoIPRoundTripLatency", "lfue_pcoip_round_trip_latency", Real, e.FPCoIPRoundTripLatency),
  };
  return writers;
}

#undef LMR_STAGING

std::string StagingHeader(bool doubleQuotes) {
  TLmrCSVBuilder b(doubleQuotes);
  for (const auto& w : StagingWriters()) b.FormatCSVValuePair(w.Value.Key, "");
  return b.ToCSVHeader();
}

}  // namespace

const std::vector<TStagingValue>& StagingRowValues() {
  static const std::vector<TStagingValue> values = [] {
    std::vector<TStagingValue> v;
    for (const auto& w : StagingWriters()) v.push_back(w.Value);
    return v;
  }();
  return values;
}

std::string TLmrEvent::EventFieldsOnlyToCSV(bool PUseDoubleQuotes) {
  FEventFieldsOnlyToCSVHeader.clear();
  StandardiseEventValues();
  // The header depends only on the quote character: made once for each.
  static const std::string headers[2] = {StagingHeader(false), StagingHeader(true)};
  TLmrCSVBuilder b(PUseDoubleQuotes, 1024);
  for (const auto& w : StagingWriters()) w.Add(*this, b);
  FEventFieldsOnlyToCSVHeader = headers[PUseDoubleQuotes ? 1 : 0];
  return b.TakeCSVValues();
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
