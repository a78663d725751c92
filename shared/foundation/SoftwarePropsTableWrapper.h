#pragma once
// The software property table of this endpoint: current, previous and differences.
#include "InventorySource.h"
#include "PropsTableWrapper.h"

namespace lmr {

class TSoftwarePropsTableWrapper final : public TPropsTableWrapper {
public:
  TSoftwarePropsTableWrapper();

  // Empties and refills the current table; failures are thrown with the inventory's message.
  void PopulateSoftwarePropsCurrentTableFromSystem(platform::IInventorySource& PSysInfo);
  void GenerateDiffsTableForCurrentAndPrevTables() { GenerateDiffs(); }
  std::string SoftwarePropsCurrentTableToJson() const { return CurrentToJson(); }
  void SoftwarePropsCurrentTableToFile(const std::string& PSavedValuesFilePath) const {
    CurrentToFile(PSavedValuesFilePath);
  }
  void PopulateSoftwarePropsPrevTableFromJson(const std::string& JsonText, std::string& ErrorText) {
    PrevFromJson(JsonText, ErrorText);
  }
  void PopulateSoftwarePropsPrevTableFromFile(const std::string& PSavedValuesFilePath) {
    PrevFromFile(PSavedValuesFilePath);
  }
  void PopulateSoftwarePropsPrevTableFromNVP(const std::string& PNVPText, std::string& PFormattedNVPText,
                                          std::string& PErrorText) {
    PrevFromNVP(PNVPText, PFormattedNVPText, PErrorText);
  }
  std::string SoftwarePropsCurrentTableToSortedNVP() { return ToSortedNVP(FCurrent, FCurrentKeys); }
  std::string SoftwarePropsDiffsTableToSortedNVP() { return ToSortedNVP(FDiffs, FDiffsKeys); }
  std::string SoftwarePropsPrevTableToSortedNVP() { return ToSortedNVP(FPrev, FPrevKeys); }
  std::string SoftwarePropsCurrentTableToMD5() { return GetMd5(SoftwarePropsCurrentTableToSortedNVP()); }
  std::string SoftwarePropsPrevTableToMD5() { return GetMd5(SoftwarePropsPrevTableToSortedNVP()); }

  TPropsTable& FSoftwarePropsCurrentTable = FCurrent;
  std::vector<std::string>& FSoftwarePropsKeysArray = FCurrentKeys;
  TPropsTable& FSoftwarePropsDiffsTable = FDiffs;
  std::vector<std::string>& FSoftwarePropsDiffsKeysArray = FDiffsKeys;
  std::unique_ptr<TLmrNVPParser>& FLmrNVPParser = FParser;
  TPropsTable& FSoftwarePropsPrevTable = FPrev;
  std::vector<std::string>& FSoftwarePropsPrevKeysArray = FPrevKeys;
};

}  // namespace lmr
