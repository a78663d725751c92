#pragma once
// Shared work of the hardware and software property tables: a current table filled from the
// inventory, a previous table (saved file or received NVP text) and the differences of the two.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CaseInsensitiveLess.h"
#include "LmrNVPParser.h"

namespace lmr {

using TPropsTable = std::map<std::string, std::string, TCaseInsensitiveLess>;

class TPropsTableWrapper {
public:
  TPropsTableWrapper(const TPropsTableWrapper&) = delete;
  TPropsTableWrapper& operator=(const TPropsTableWrapper&) = delete;
  virtual ~TPropsTableWrapper();

  // MD5 of the text as this system hashes tables: 32 upper-case hex digits.
  static std::string GetMd5(const std::string& text);

protected:
  explicit TPropsTableWrapper(std::string routinePrefix);

  void GenerateDiffs();
  std::string CurrentToJson() const;
  // Whole file through a temporary name; throws on write errors.
  void CurrentToFile(const std::string& path) const;
  void PrevFromJson(const std::string& jsonText, std::string& errorText);
  void PrevFromFile(const std::string& path);
  void PrevFromNVP(const std::string& nvpText, std::string& formattedNVPText, std::string& errorText);
  static std::string ToSortedNVP(const TPropsTable& table, std::vector<std::string>& keys);

  std::string FRoutinePrefix;  // "PopulateHardwarePropsPrevTableFromFile" or the software one
  TPropsTable FCurrent;
  std::vector<std::string> FCurrentKeys;
  TPropsTable FDiffs;
  std::vector<std::string> FDiffsKeys;
  std::unique_ptr<TLmrNVPParser> FParser;
  TPropsTable FPrev;
  std::vector<std::string> FPrevKeys;
};

}  // namespace lmr
