#pragma once
// One stored event (a row of log_dex_events or of a view over it) as a plain record.
#include <cstdint>
#include <string>
#include <vector>

#include "LmrDateConvLib.h"

namespace pqxx {
class result;
class row;
}  // namespace pqxx

namespace lmr {

class TLogFilteredUXEvent {
public:
  int64_t lfue_ID = 0;
  std::string lfue_Event_Type;
  int64_t lfue_Epoch_Timestamp = 0;
  TDateTime lfue_Event_Time = 0;        // UTC
  TDateTime lfue_Local_Event_Time = 0;  // local to the endpoint
  int32_t lfue_Time_Zone_Bias = 0;
  std::string lfue_Computer_Name;
  std::string lfue_Computer_Domain_Name;
  std::string lfue_IP_Address;
  std::string lfue_Manufacturer;
  std::string lfue_Win_Version;
  bool lfue_Portable = false;
  std::string lfue_LmrHub_Ver_No;
  std::string lfue_User_Domain_Name;
  std::string lfue_Username;
  std::string lfue_User_Groups;
  std::string lfue_dca_name;
  std::string lfue_Language_Code;
  std::string lfue_Country_Code;
  std::string lfue_Win_Session_Name;
  std::string lfue_Win_Station_Name;
  int64_t lfue_Win_Session_No = 0;
  std::string lfue_Lmr_User_Session_ID;
  int64_t lfue_User_Session_Epoch_Start_Time = 0;
  int64_t lfue_Exe_PID = 0;
  std::string lfue_Exe_Name;
  std::string lfue_Exe_Path;
  std::string lfue_Exe_Version;
  bool lfue_Exe_Is_A_Browser = false;
  std::string lfue_URL;
  std::string lfue_URL_root;
  std::string lfue_Window_Title;
  std::string lfue_Window_Class;
  std::string lfue_Window_Rect;
  float lfue_Active_Time = 0;
  float lfue_User_Wait_Time = 0;
  float lfue_Cursor_Wait_Time = 0;
  float lfue_Window_Not_Responding_Time = 0;
  float lfue_App_Response_Time = 0;
  float lfue_Prog_Launch_Time = 0;
  int32_t lfue_Logon_Event_Type = 0;
  float lfue_Logon_Delay_Time = 0;
  float lfue_DXR = 0;
  float lfue_RU_CPU_Util = 0;
  float lfue_RU_RAM_Util = 0;
  int32_t lfue_RU_Longest_Disk_Queue = 0;
  std::string lfue_RU_Longest_Disk_Queue_Name;
  float lfue_RU_Largest_Net_Input_Util = 0;
  std::string lfue_RU_Largest_Net_Input_Util_Name;
  int32_t lfue_RU_Longest_Net_Output_Queue = 0;
  std::string lfue_RU_Longest_Net_Output_Queue_Name;
  bool lfue_CPU_Bottleneck_Detected = false;
  bool lfue_RAM_Bottleneck_Detected = false;
  bool lfue_DISK_Bottleneck_Detected = false;
  bool lfue_NET_Bottleneck_Detected = false;
  int32_t lfue_resource_bottleneck_count = 0;
  std::string lfue_hardware_Config_hash;
  std::string lfue_Hardware_Config;
  std::string lfue_Hardware_Config_Diffs;
  std::string lfue_Hardware_Config_Prev_Hash;
  std::string lfue_Software_Config_Hash;
  std::string lfue_Software_Config;
  std::string lfue_Software_Config_Diffs;
  std::string lfue_Software_Config_Prev_Hash;
  std::string lfue_Computer_Config_Hash;
  float lfue_rtt_Citrix_Latency_Last_Recorded = 0;
  float lfue_rtt_Citrix_Latency_Avg = 0;
  float lfue_rtt_Citrix_Latency_StdDev = 0;
  float lfue_rdp_current_TCP_RTT = 0;
  float lfue_rdp_current_UDP_RTT = 0;
  float lfue_rdp_current_TCP_Bandwidth = 0;
  float lfue_rdp_current_UDP_Bandwidth = 0;
  float lfue_PCOIP_Round_Trip_Latency = 0;
  std::string lfue_OrignalLmrEventFilePath;
  std::string lfue_OrignalPayloadType;
};

// Reads many rows of one result: the column positions are looked up once. Every read field is
// set: a NULL column, or one the result lacks, gives the field its empty value, so one record can
// be read into again and again.
class TLogFilteredUXEventReader {
public:
  explicit TLogFilteredUXEventReader(const pqxx::result& result);
  void Read(const pqxx::row& row, TLogFilteredUXEvent& record) const;

private:
  std::vector<int> FFieldOfColumn;  // per result column, the read field it fills or -1
  std::vector<int> FAbsent;         // read fields the result lacks
};

// Fills the read fields of one row (see the reader for NULLs and absent columns).
void ReadLogFilteredUXEventRow(const pqxx::row& row, TLogFilteredUXEvent& record);

// The 63 CSV pairs: values line and header line, each without a trailing comma.
void LogFilteredUXEventToCSV(const TLogFilteredUXEvent& record, std::string& values, bool useDoubleQuotes,
                             std::string& header);

}  // namespace lmr
