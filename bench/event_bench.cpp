// Events per second through FromJSON + staging row, as the intake service handles them.
#include <benchmark/benchmark.h>

#include <string>

#include "LmrEvent.h"

namespace {

std::string TypicalEventJSON(size_t configTextBytes) {
  lmr::TLmrEvent e;
  e.FEventType = "ActiveTime";
  e.SetFieldValueFromString("EpochTimestamp", "1708004730123");
  e.FTimeZoneBias = 1;
  e.FComputerName = "PC-0042";
  e.FComputerDomainName = "CORP";
  e.FIPAddress = "10.20.30.40";
  e.FManufacturer = "Dell Inc.";
  e.FWinVersion = "Windows 10 Enterprise 22H2";
  e.FUserDomainName = "CORP";
  e.FUsername = "jsmith";
  e.FUserGroups = "Domain Users|Finance|VPN Users";
  e.FLanguageCode = "en";
  e.FCountryCode = "GB";
  e.FWinSessionName = "Console";
  e.FWinStationName = "WinSta0";
  e.FLmrUserSessionID = "{6F9619FF-8B86-D011-B42D-00CF4FC964FF}";
  e.FUserSessionEpochStartTime = 1708000000000;
  e.FExePID = 4242;
  e.FExeName = "excel.exe";
  e.FExePath = "C:\\Program Files\\Microsoft Office\\root\\Office16\\EXCEL.EXE";
  e.FExeVersion = "16.0.17231.20194";
  e.FWindowTitle = "Budget \"Q3\" 2024.xlsx - Excel";
  e.FWindowClass = "XLMAIN";
  e.FWindowRect = "0,0,1920,1040";
  e.FActiveTime = 42.5f;
  e.FCursorWaitTime = 1.25f;
  e.FAppResponseTime = 0.5f;
  e.FRUCPUUtil = 35.5f;
  e.FRURAMUtil = 61.25f;
  e.FRULongestDiskQueueName = "C:";
  e.FRULargestNetInputUtilName = "Ethernet";
  e.FRULongestNetOutputQueueName = "Ethernet";
  if (configTextBytes > 0) {
    std::string nvp;
    for (int i = 0; nvp.size() < configTextBytes; ++i)
      nvp += "\"Software" + std::to_string(i) + "\"=\"Vendor Product Suite 12.3." + std::to_string(i) + "\",";
    e.FSoftwareConfig = nvp;
  }
  return e.ToJSON();
}

void RunFromJSONAndStagingRow(benchmark::State& state, const std::string& json) {
  for (auto _ : state) {
    lmr::TLmrEvent e;
    std::string error;
    e.FromJSON(json, error);
    benchmark::DoNotOptimize(e.EventFieldsOnlyToCSV(false));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

void BM_FromJSONStagingRowTypical(benchmark::State& state) {
  static const std::string json = TypicalEventJSON(0);
  RunFromJSONAndStagingRow(state, json);
}
BENCHMARK(BM_FromJSONStagingRowTypical);

void BM_FromJSONStagingRow100KBConfig(benchmark::State& state) {
  static const std::string json = TypicalEventJSON(100 * 1024);
  RunFromJSONAndStagingRow(state, json);
}
BENCHMARK(BM_FromJSONStagingRow100KBConfig);

}  // namespace
