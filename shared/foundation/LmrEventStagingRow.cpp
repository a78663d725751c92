// The event as a staging row: its values in the order of the staging file's columns, and the header.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Debug.h"
#include "LmrCSVBuilder.h"
#include "LmrEvent.h"
#include "LmrEventStagingValues.h"
#include "LmrEventTextParts.h"
#include "LmrLib.h"

namespace lmr {

using namespace eventtext;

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

}  // namespace lmr
