#pragma once
// The hardware property table of this endpoint: current, previous and differences.
#include "InventorySource.h"
#include "PropsTableWrapper.h"

namespace lmr {

class THardwarePropsTableWrapper final : public TPropsTableWrapper {
public:
  THardwarePropsTableWrapper();

  // Empties and refills the current table; failures are thrown with the inventory's message.
  void PopulateHardwarePropsTableFromHardware(platform::IInventorySource& PSysInfo);
  void GenerateDiffsTableForCurrentAndPrevTables() { GenerateDiffs(); }
  std::string HardwarePropsCurrentTableToJson() const { return CurrentToJson(); }
  void HardwarePropsCurrentTableToFile(const std::string& PSavedValuesFilePath) const {
    CurrentToFile(PSavedValuesFilePath);
  }
  void PopulateHardwarePropsPrevTableFromJson(const std::string& JsonText, std::string& ErrorText) {
    PrevFromJson(JsonText, ErrorText);
  }
  void PopulateHardwarePropsPrevTableFromFile(const std::string& PSavedValuesFilePath) {
    PrevFromFile(PSavedValuesFilePath);
  }
  void PopulateHardwarePropsPrevTableFromNVP(const std::string& PNVPText, std::string& PFormattedNVPText,
                                          std::string& PErrorText) {
    PrevFromNVP(PNVPText, PFormattedNVPText, PErrorText);
  }
  std::string HardwarePropsCurrentTableToSortedNVP() { return ToSortedNVP(FCurrent, FCurrentKeys); }
  std::string HardwarePropsDiffsTableToSortedNVP() { return ToSortedNVP(FDiffs, FDiffsKeys); }
  std::string HardwarePropsPrevTableToSortedNVP() { return ToSortedNVP(FPrev, FPrevKeys); }
  std::string HardwarePropsCurrentTableToMD5() { return GetMd5(HardwarePropsCurrentTableToSortedNVP()); }
  std::string HardwarePropsPrevTableToMD5() { return GetMd5(HardwarePropsPrevTableToSortedNVP()); }

  TPropsTable& FHardwarePropsCurrentTable = FCurrent;
  std::vector<std::string>& FHardwarePropsKeysArray = FCurrentKeys;
  TPropsTable& FHardwarePropsDiffsTable = FDiffs;
  std::vector<std::string>& FHardwarePropsDiffsKeysArray = FDiffsKeys;
  std::unique_ptr<TLmrNVPParser>& FLmrNVPParser = FParser;
  TPropsTable& FHardwarePropsPrevTable = FPrev;
  std::vector<std::string>& FHardwarePropsPrevKeysArray = FPrevKeys;
};

}  // namespace lmr
