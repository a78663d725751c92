#include "LocalizationDictionary.h"

#include <cstdlib>

#include "LmrLib.h"

namespace lmr {

namespace {

struct TEntry {
  const char* Column;
  const char* Value;
};

// Column name -> "Caption|width".
const TEntry kEntries[] = {
    // alerts
    {"uxalog_id", "Alert ID|80"},
    {"uxalog_ack_flag", "Acknowledged|90"},
    {"uxalog_triage_score", "Triage Score|90"},
    {"uxalog_severity_level", "Severity Level|90"},
    {"uxalog_severity_level_text", "Severity|100"},
    {"uxalog_alert_timestamp", "Alert Time UTC|200"},
    {"uxalog_alert_local_timestamp", "Alert Time Local|200"},
    {"uxalog_alert_name", "Alert Name|200"},
    {"uxalog_alert_text", "Alert Text|500"},
    {"uxalog_alert_event_count", "Event Count|100"},
    {"uxalog_alert_event_count_threshold", "Event Count Threshold|150"},
    {"uxalog_no_of_users_affected", "Users Affected|110"},
    {"uxalog_no_of_desktop_apps_affected", "Desktop Apps Affected|150"},
    {"uxalog_no_of_web_apps_affected", "Web Apps Affected|130"},
    {"uxalog_total_no_of_events", "Total Events|100"},
    {"uxalog_total_no_of_users", "Total Users|100"},
    {"uxalog_total_no_of_desktop_apps", "Total Desktop Apps|130"},
    {"uxalog_total_no_of_web_apps", "Total Web Appsv"},
    {"uxalog_alert_events_per_minute", "Events per Minute|120"},
    {"uxalog_alert_check_period_start", "Check Period Start|200"},
    {"uxalog_alert_check_period_end", "Check Period End|200"},
    // configuration changes
    {"conflog_id", "Config Change ID|100"},
    {"conflog_config_change_timestamp", "Config Change Time|200"},
    {"conflog_computer_domain_name", "Computer Domain|150"},
    {"conflog_computer_name", "Computer Name|150"},
    {"conflog_hardware_config_hash", "Hardware Config Hash|250"},
    {"conflog_hardware_config", "Hardware Config|400"},
    {"conflog_hardware_config_diffs", "Hardware Config Diffs|400"},
    {"conflog_software_config_hash", "Software Config Hash|250"},
    {"conflog_software_config", "Software Config|400"},
    {"conflog_software_config_diffs", "Software Config Diffs|400"},
    // configuration index
    {"confxlog_id", "Config ID|80"},
    {"confxlog_config_hash", "Config Hash|250"},
    {"confxlog_config_type", "Config Type|90"},
    {"confxlog_config_friendly_name", "Friendly Name|250"},
    {"confxlog_config", "Config|400"},
    {"confxlog_config_text", "Config Text|400"},
    {"confxlog_config_diffs", "Config Diffs|400"},
    {"confxlog_config_prev_hash", "Previous Config Hash|250"},
    // reports
    {"dxrlog_id", "Report ID|80"},
    {"dxrlog_report_timestamp", "Report Time UTC|200"},
    {"dxrlog_report_local_timestamp", "Report Time Local|200"},
    {"dxrlog_report_name", "Report Name|250"},
    {"dxrlog_report_text", "Report Text|300"},
    {"dxrlog_report_period_start", "Report Period Start|200"},
    {"dxrlog_report_period_end", "Report Period End|200"},
    // summaries
    {"sument_id", "Summary ID|100|100"},
    {"sument_summary_type", "Summary Type|100"},
    {"sument_summary_frequency", "Frequency|90"},
    {"sument_entity_type", "Entity Type|150"},
    {"sument_entity_name", "Entity Name|300"},
    {"sument_entity_friendly_name", "Friendly Name|250"},
    {"sument_bucket_name", "Bucket Name|300"},
    {"sument_time_period_start", "Period Start|150"},
    {"sument_time_period_end", "Period End|150"},
    {"sument_dxr", "DXR|70"},
    {"sument_uwt_conseq_cost", "Conseq Cost|100"},
    {"sument_uat_total_in_hours", "Active Hours|100"},
    {"sument_uat_total", "Active Time Total|120"},
    {"sument_uat_count", "Active Time Count|120"},
    {"sument_uat_max", "Active Time Max|110"},
    {"sument_uat_avg", "Active Time Avg|110"},
    {"sument_uwt_total", "User Wait Total|110"},
    {"sument_uwt_count", "User Wait Count|110"},
    {"sument_uwt_max", "User Wait Max|100"},
    {"sument_uwt_avg", "User Wait Avg|100"},
    {"sument_cwt_total", "Cursor Wait Total|120"},
    {"sument_cwt_count", "Cursor Wait Count|120"},
    {"sument_cwt_max", "Cursor Wait Max|110"},
    {"sument_cwt_avg", "Cursor Wait Avg|110"},
    {"sument_art_total", "App Response Total|130"},
    {"sument_art_count", "App Response Count|130"},
    {"sument_art_max", "App Response Max|120"},
    {"sument_art_avg", "App Response Avg|120"},
    {"sument_wnrt_total", "Not Responding Total|140"},
    {"sument_wnrt_count", "Not Responding Count|140"},
    {"sument_wnrt_max", "Not Responding Max|130"},
    {"sument_wnrt_avg", "Not Responding Avg|130"},
    // events
    {"lfue_id", "Event ID|80"},
    {"lfue_event_time", "Event Time|150"},
    {"lfue_local_event_time", "Local Event Time|150"},
    {"lfue_time_zone_bias", "Time Zone Bias|100"},
    {"lfue_event_type", "Event Type|100"},
    {"lfue_computer_domain_name", "Computer Domain|150"},
    {"lfue_computer_name", "Computer Name|150"},
    {"lfue_ip_address", "IP Address|120"},
    {"lfue_manufacturer", "Manufacturer|150"},
    {"lfue_win_version", "Windows Version|150"},
    {"lfue_portable", "Portable|70"},
    {"lfue_Lmrhub_ver_no", "Lmrhub Version|100"},
    {"lfue_user_domain_name", "User Domain|120"},
    {"lfue_username", "Username|120"},
    {"lfue_logon_id", "Logon ID|100"},
    {"lfue_dca_pid", "Agent PID|80"},
    {"lfue_dca_name", "Agent Name|120"},
    {"lfue_user_groups", "User Groups|200"},
    {"lfue_language_code", "Language|70"},
    {"lfue_country_code", "Country|70"},
    {"lfue_win_session_name", "Session Name|120"},
    {"lfue_win_station_name", "Station Name|120"},
    {"lfue_win_session_no", "Session No|80"},
    {"lfue_lmr_user_session_id", "User Session ID|300"},
    {"lfue_user_session_epoch_start_time", "User Session Start (Epoch)|200"},
    {"lfue_exe_pid", "Exe PID|80"},
    {"lfue_exe_name", "Exe Name|150"},
    {"lfue_exe_path", "Exe Path|250"},
    {"lfue_exe_version", "Exe Version|100"},
    {"lfue_exe_is_a_browser", "Browser|70"},
    {"lfue_url", "URL|300"},
    {"lfue_url_root", "URL Root|200"},
    {"lfue_window_title", "Window Title|300"},
    {"lfue_window_class", "Window Class|150"},
    {"lfue_window_rect", "Window Rect|120"},
    {"lfue_dxr", "DXR|70"},
    {"lfue_logon_delay_time", "Logon Delay|90"},
    {"lfue_logon_event_type", "Logon Event Type|110"},
    {"lfue_active_time", "Active Time|90"},
    {"lfue_user_wait_time", "User Wait Time|100"},
    {"lfue_app_response_time", "App Response Time|120"},
    {"lfue_cursor_wait_time", "Cursor Wait Time|110"},
    {"lfue_prog_launch_time", "Launch Time|90"},
    {"lfue_window_not_responding_time", "Not Responding Time|130"},
    {"lfue_ru_cpu_util", "CPU Util|70"},
    {"lfue_ru_ram_util", "RAM Util|70"},
    {"lfue_ru_longest_disk_queue", "Disk Queue|80"},
    {"lfue_ru_longest_disk_queue_name", "Disk Queue Name|120"},
    {"lfue_ru_largest_net_input_util", "Net Input Util|100"},
    {"lfue_ru_largest_net_input_util_name", "Net Input Name|120"},
    {"lfue_ru_longest_net_output_queue", "Net Output Queue|110"},
    {"lfue_ru_longest_net_output_queue_name", "Net Output Queue Name|150"},
    {"lfue_cpu_bottleneck_detected", "CPU Bottleneck|100"},
    {"lfue_ram_bottleneck_detected", "RAM Bottleneck|100"},
    {"lfue_disk_bottleneck_detected", "Disk Bottleneck|100"},
    {"lfue_net_bottleneck_detected", "Net Bottleneck|100"},
    {"lfue_resource_bottleneck_count", "Bottleneck Count|110"},
    {"lfue_hardware_config_hash", "Hardware Config Hash|250"},
    {"lfue_software_config_hash", "Software Config Hash|250"},
    {"lfue_rtt_citrix_latency_last_recorded", "Citrix Latency Last|130"},
    {"lfue_rtt_citrix_latency_avg", "Citrix Latency Avg|130"},
    {"lfue_rtt_citrix_latency_stddev", "Citrix Latency StdDev|140"},
    {"lfue_rdp_current_tcp_rtt", "RDP TCP RTT|100"},
    {"lfue_rdp_current_udp_rtt", "RDP UDP RTT|100"},
    {"lfue_rdp_current_tcp_bandwidth", "RDP TCP Bandwidth|130"},
    {"lfue_rdp_current_udp_bandwidth", "RDP UDP Bandwidth|130"},
    {"lfue_pcoip_round_trip_latency", "PCoIP Latency|100"},
};

// Field n (0-based) of a "|"-separated text; "" when missing.
std::string Field(const std::string& text, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    size_t bar = text.find('|', start);
    if (bar == std::string::npos) return "";
    start = bar + 1;
  }
  size_t end = text.find('|', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

TLocalizationDictionary::TLocalizationDictionary() {
  // Keys keep the column name's own spelling; lookups use the lower-case name.
  for (const TEntry& e : kEntries) FEntries.emplace(std::string("en|") + e.Column, e.Value);
}

TLocalizedColumn TLocalizationDictionary::LocalizeText(const std::string& columnName,
                                                       const std::string& /*languageCode*/) const {
  TLocalizedColumn result{columnName, 0};
  auto it = FEntries.find("en|" + text::LowerCase(columnName));
  if (it == FEntries.end()) return result;
  result.Caption = Field(it->second, 0);
  const std::string width = Field(it->second, 1);
  char* end = nullptr;
  long w = width.empty() ? 0 : std::strtol(width.c_str(), &end, 10);
  result.Width = (width.empty() || *end != '\0' || w < 0 || w > 100000) ? 0 : static_cast<int>(w);
  return result;
}

const TLocalizationDictionary& WorkbenchLocalizationDictionary() {
  static const TLocalizationDictionary dictionary;
  return dictionary;
}

nlohmann::json GridColumn(const std::string& field, bool visible, bool sortable, bool editable) {
  const TLocalizedColumn c = WorkbenchLocalizationDictionary().LocalizeText(field);
  nlohmann::json col = {{"field", field}, {"title", c.Caption}, {"visible", visible},
                        {"sortable", sortable}, {"editable", editable}};
  if (c.Width > 0) col["width"] = c.Width;
  return col;
}

}  // namespace lmr
