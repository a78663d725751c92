#include "LogFilteredUXEvent.h"

#include <charconv>
#include <variant>

#include <pqxx/pqxx>

#include "ConfigValueConv.h"
#include "LmrCSVBuilder.h"

namespace lmr {

namespace {

using E = TLogFilteredUXEvent;
using TFieldPtr = std::variant<std::string E::*, int64_t E::*, int32_t E::*, float E::*, bool E::*, double E::*>;

struct TFieldDef {
  const char* Name;
  TFieldPtr Field;
};

// Columns copied from a stored row (lower case, as PostgreSQL reports them).
const TFieldDef kReadFields[] = {
    {"lfue_id", &E::lfue_ID},
    {"lfue_event_type", &E::lfue_Event_Type},
    {"lfue_epoch_timestamp", &E::lfue_Epoch_Timestamp},
    {"lfue_event_time", &E::lfue_Event_Time},
    {"lfue_local_event_time", &E::lfue_Local_Event_Time},
    {"lfue_time_zone_bias", &E::lfue_Time_Zone_Bias},
    {"lfue_computer_name", &E::lfue_Computer_Name},
    {"lfue_computer_domain_name", &E::lfue_Computer_Domain_Name},
    {"lfue_ip_address", &E::lfue_IP_Address},
    {"lfue_manufacturer", &E::lfue_Manufacturer},
    {"lfue_win_version", &E::lfue_Win_Version},
    {"lfue_portable", &E::lfue_Portable},
    {"lfue_lmrhub_ver_no", &E::lfue_LmrHub_Ver_No},
    {"lfue_user_domain_name", &E::lfue_User_Domain_Name},
    {"lfue_username", &E::lfue_Username},
    {"lfue_user_groups", &E::lfue_User_Groups},
    {"lfue_language_code", &E::lfue_Language_Code},
    {"lfue_country_code", &E::lfue_Country_Code},
    {"lfue_win_session_name", &E::lfue_Win_Session_Name},
    {"lfue_win_station_name", &E::lfue_Win_Station_Name},
    {"lfue_win_session_no", &E::lfue_Win_Session_No},
    {"lfue_lmr_user_session_id", &E::lfue_Lmr_User_Session_ID},
    {"lfue_user_session_epoch_start_time", &E::lfue_User_Session_Epoch_Start_Time},
    {"lfue_exe_pid", &E::lfue_Exe_PID},
    {"lfue_exe_name", &E::lfue_Exe_Name},
    {"lfue_exe_path", &E::lfue_Exe_Path},
    {"lfue_exe_version", &E::lfue_Exe_Version},
    {"lfue_exe_is_a_browser", &E::lfue_Exe_Is_A_Browser},
    {"lfue_url", &E::lfue_URL},
    {"lfue_url_root", &E::lfue_URL_root},
    {"lfue_window_title", &E::lfue_Window_Title},
    {"lfue_window_class", &E::lfue_Window_Class},
    {"lfue_window_rect", &E::lfue_Window_Rect},
    {"lfue_active_time", &E::lfue_Active_Time},
    {"lfue_user_wait_time", &E::lfue_User_Wait_Time},
    {"lfue_cursor_wait_time", &E::lfue_Cursor_Wait_Time},
    {"lfue_window_not_responding_time", &E::lfue_Window_Not_Responding_Time},
    {"lfue_app_response_time", &E::lfue_App_Response_Time},
    {"lfue_prog_launch_time", &E::lfue_Prog_Launch_Time},
    {"lfue_logon_event_type", &E::lfue_Logon_Event_Type},
    {"lfue_logon_delay_time", &E::lfue_Logon_Delay_Time},
    {"lfue_dxr", &E::lfue_DXR},
    {"lfue_ru_cpu_util", &E::lfue_RU_CPU_Util},
    {"lfue_ru_ram_util", &E::lfue_RU_RAM_Util},
    {"lfue_ru_longest_disk_queue", &E::lfue_RU_Longest_Disk_Queue},
    {"lfue_ru_longest_disk_queue_name", &E::lfue_RU_Longest_Disk_Queue_Name},
    {"lfue_ru_largest_net_input_util", &E::lfue_RU_Largest_Net_Input_Util},
    {"lfue_ru_largest_net_input_util_name", &E::lfue_RU_Largest_Net_Input_Util_Name},
    {"lfue_ru_longest_net_output_queue", &E::lfue_RU_Longest_Net_Output_Queue},
    {"lfue_ru_longest_net_output_queue_name", &E::lfue_RU_Longest_Net_Output_Queue_Name},
    {"lfue_cpu_bottleneck_detected", &E::lfue_CPU_Bottleneck_Detected},
    {"lfue_ram_bottleneck_detected", &E::lfue_RAM_Bottleneck_Detected},
    {"lfue_disk_bottleneck_detected", &E::lfue_DISK_Bottleneck_Detected},
    {"lfue_net_bottleneck_detected", &E::lfue_NET_Bottleneck_Detected},
    {"lfue_resource_bottleneck_count", &E::lfue_resource_bottleneck_count},
    {"lfue_hardware_config_hash", &E::lfue_hardware_Config_hash},
    {"lfue_software_config_hash", &E::lfue_Software_Config_Hash},
    {"lfue_rtt_citrix_latency_last_recorded", &E::lfue_rtt_Citrix_Latency_Last_Recorded},
    {"lfue_rtt_citrix_latency_avg", &E::lfue_rtt_Citrix_Latency_Avg},
    {"lfue_rtt_citrix_latency_stddev", &E::lfue_rtt_Citrix_Latency_StdDev},
    {"lfue_rdp_current_tcp_rtt", &E::lfue_rdp_current_TCP_RTT},
    {"lfue_rdp_current_udp_rtt", &E::lfue_rdp_current_UDP_RTT},
    {"lfue_rdp_current_tcp_bandwidth", &E::lfue_rdp_current_TCP_Bandwidth},
    {"lfue_rdp_current_udp_bandwidth", &E::lfue_rdp_current_UDP_Bandwidth},
    {"lfue_pcoip_round_trip_latency", &E::lfue_PCOIP_Round_Trip_Latency},
};

// CSV pairs in their order, with the header spellings of the export.
const TFieldDef kCSVFields[] = {
    {"lfue_epoch_timestamp", &E::lfue_Epoch_Timestamp},
    {"lfue_time_zone_bias", &E::lfue_Time_Zone_Bias},
    {"lfue_event_time", &E::lfue_Event_Time},
    {"lfue_local_event_time", &E::lfue_Local_Event_Time},
    {"lfue_computer_domain_name", &E::lfue_Computer_Domain_Name},
    {"lfue_computer_name", &E::lfue_Computer_Name},
    {"lfue_ip_address", &E::lfue_IP_Address},
    {"lfue_manufacturer", &E::lfue_Manufacturer},
    {"lfue_win_version", &E::lfue_Win_Version},
    {"lfue_portable", &E::lfue_Portable},
    {"lfue_Lmrhub_ver_no", &E::lfue_LmrHub_Ver_No},
    {"lfue_user_domain_name", &E::lfue_User_Domain_Name},
    {"lfue_username", &E::lfue_Username},
    {"lfue_user_groups", &E::lfue_User_Groups},
    {"lfue_country_code", &E::lfue_Country_Code},
    {"lfue_language_code", &E::lfue_Language_Code},
    {"lfue_win_session_name", &E::lfue_Win_Session_Name},
    {"lfue_win_station_name", &E::lfue_Win_Station_Name},
    {"lfue_win_session_no", &E::lfue_Win_Session_No},
    {"lfue_Lmr_user_session_id", &E::lfue_Lmr_User_Session_ID},
    {"lfue_user_session_epoch_start_time", &E::lfue_User_Session_Epoch_Start_Time},
    {"lfue_exe_pid", &E::lfue_Exe_PID},
    {"lfue_exe_name", &E::lfue_Exe_Name},
    {"lfue_exe_path", &E::lfue_Exe_Path},
    {"lfue_exe_version", &E::lfue_Exe_Version},
    {"lfue_exe_is_a_browser", &E::lfue_Exe_Is_A_Browser},
    {"lfue_url", &E::lfue_URL},
    {"lfue_url_root", &E::lfue_URL_root},
    {"lfue_window_title", &E::lfue_Window_Title},
    {"lfue_window_class", &E::lfue_Window_Class},
    {"lfue_window_rect", &E::lfue_Window_Rect},
    {"lfue_event_type", &E::lfue_Event_Type},
    {"lfue_active_time", &E::lfue_Active_Time},
    {"lfue_user_wait_time", &E::lfue_User_Wait_Time},
    {"lfue_app_response_time", &E::lfue_App_Response_Time},
    {"lfue_prog_launch_time", &E::lfue_Prog_Launch_Time},
    {"lfue_window_not_responding_time", &E::lfue_Window_Not_Responding_Time},
    {"lfue_cursor_wait_time", &E::lfue_Cursor_Wait_Time},
    {"lfue_logon_delay_time", &E::lfue_Logon_Delay_Time},
    {"lfue_logon_event_type", &E::lfue_Logon_Event_Type},
    {"lfue_RU_CPU_Util", &E::lfue_RU_CPU_Util},
    {"lfue_RU_RAM_Util", &E::lfue_RU_RAM_Util},
    {"lfue_RU_Longest_Disk_Queue", &E::lfue_RU_Longest_Disk_Queue},
    {"lfue_RU_Longest_Disk_Queue_Name", &E::lfue_RU_Longest_Disk_Queue_Name},
    {"lfue_RU_Largest_net_Input_Util", &E::lfue_RU_Largest_Net_Input_Util},
    {"lfue_RU_Largest_net_Input_Util_Name", &E::lfue_RU_Largest_Net_Input_Util_Name},
    {"lfue_RU_Longest_net_Output_Queue", &E::lfue_RU_Longest_Net_Output_Queue},
    {"lfue_RU_Longest_net_Output_Queue_Name", &E::lfue_RU_Longest_Net_Output_Queue_Name},
    {"lfue_CPU_Bottleneck_Detected", &E::lfue_CPU_Bottleneck_Detected},
    {"lfue_RAM_Bottleneck_Detected", &E::lfue_RAM_Bottleneck_Detected},
    {"lfue_DISK_Bottleneck_Detected", &E::lfue_DISK_Bottleneck_Detected},
    {"lfue_NET_Bottleneck_Detected", &E::lfue_NET_Bottleneck_Detected},
    {"lfue_resource_bottleneck_count", &E::lfue_resource_bottleneck_count},
    {"lfue_hardware_config_hash", &E::lfue_hardware_Config_hash},
    {"lfue_software_config_Hash", &E::lfue_Software_Config_Hash},
    {"lfue_rtt_Citrix_Latency_Last_Recorded", &E::lfue_rtt_Citrix_Latency_Last_Recorded},
    {"lfue_rtt_Citrix_Latency_Avg", &E::lfue_rtt_Citrix_Latency_Avg},
    {"lfue_rtt_Citrix_Latency_StdDev", &E::lfue_rtt_Citrix_Latency_StdDev},
    {"lfue_rdp_current_TCP_RTT", &E::lfue_rdp_current_TCP_RTT},
    {"lfue_rdp_current_UDP_RTT", &E::lfue_rdp_current_UDP_RTT},
    {"lfue_rdp_current_TCP_Bandwidth", &E::lfue_rdp_current_TCP_Bandwidth},
    {"lfue_rdp_current_UDP_Bandwidth", &E::lfue_rdp_current_UDP_Bandwidth},
    {"lfue_PCOIP_Round_Trip_Latency", &E::lfue_PCOIP_Round_Trip_Latency},
};

// A number or Boolean in PostgreSQL's text form, read without a stream; false for any other text
// (the caller then leaves it to pqxx, which reports it).
template <typename T>
bool ParseFieldText(const char* first, const char* last, T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    if (last - first != 1 || (*first != 't' && *first != 'f')) return false;
    value = *first == 't';
    return true;
  } else {
    const auto res = std::from_chars(first, last, value);
    return res.ec == std::errc() && res.ptr == last;
  }
}

// A NULL column leaves the field as it is, or with emptyNull gives it its empty value.
void ReadField(const pqxx::field& f, const TFieldPtr& ptr, E& record, bool emptyNull = false) {
  if (f.is_null()) {
    if (emptyNull) std::visit([&](auto member) { record.*member = {}; }, ptr);
    return;
  }
  std::visit(
      [&](auto member) {
        using T = std::remove_cvref_t<decltype(record.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          (record.*member).assign(f.c_str(), f.size());  // keeps the capacity of a record read into again
        } else if constexpr (std::is_same_v<T, double>) {
          record.*member = configvalue::TimestampTextToDateTime(f.c_str());
        } else {
          const char* text = f.c_str();
          T value{};
          if (ParseFieldText(text, text + f.size(), value))
            record.*member = value;
          else
            record.*member = f.as<T>();
        }
      },
      ptr);
}

}  // namespace

TLogFilteredUXEventReader::TLogFilteredUXEventReader(const pqxx::result& result) {
  FFieldOfColumn.assign(static_cast<size_t>(result.columns()), -1);
  for (size_t i = 0; i < std::size(kReadFields); ++i) {
    int col = -1;
    try {
      col = static_cast<int>(result.column_number(kReadFields[i].Name));
    } catch (const pqxx::argument_error&) {
    }
    if (col < 0)
      FAbsent.push_back(static_cast<int>(i));
    else if (FFieldOfColumn[static_cast<size_t>(col)] < 0)
      FFieldOfColumn[static_cast<size_t>(col)] = static_cast<int>(i);
  }
}

void TLogFilteredUXEventReader::Read(const pqxx::row& row, TLogFilteredUXEvent& record) const {
  for (int i : FAbsent) std::visit([&](auto member) { record.*member = {}; }, kReadFields[i].Field);
  // One iterator walks the columns: a field per column would copy the result's handles each time.
  const auto end = row.end();
  for (auto it = row.begin(); it != end; ++it) {
    const int field = FFieldOfColumn[static_cast<size_t>(it->num())];
    if (field >= 0) ReadField(*it.operator->(), kReadFields[field].Field, record, true);
  }
}

void ReadLogFilteredUXEventRow(const pqxx::row& row, TLogFilteredUXEvent& record) {
  for (const auto& def : kReadFields) {
    pqxx::row::size_type col;
    try {
      col = row.column_number(def.Name);
    } catch (const pqxx::argument_error&) {
      continue;
    }
    ReadField(row[col], def.Field, record);
  }
}

void LogFilteredUXEventToCSV(const TLogFilteredUXEvent& record, std::string& values, bool useDoubleQuotes,
                             std::string& header) {
  TLmrCSVBuilder csv(useDoubleQuotes);
  for (const auto& def : kCSVFields) {
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(record.*member)>;
          if constexpr (std::is_same_v<T, double>)
            csv.AddNameValueDatePair(def.Name, record.*member);
          else
            csv.AddNameValuePair(def.Name, record.*member);
        },
        def.Field);
  }
  values = csv.ToCSVValues();
  header = csv.ToCSVHeader();
}

}  // namespace lmr
