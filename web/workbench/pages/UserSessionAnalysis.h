#pragma once
// The analysis of one user session: summary, breakdown by application, DXR categories and
// bottlenecks, and the texts and colours of its grids.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "LmrDateConvLib.h"
#include "LogFilteredUXEvent.h"

namespace lmr {

struct TUserSessionAnalysisSummaryRecord {
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;
  std::string ComputerName;
  int32_t EventCount = 0;
  float OverallDXR = 0;
  float TotalActiveTime = 0;
  float AvgActiveTime = 0;
  float TotalWaitTime = 0;
  float AvgWaitTime = 0;
  int32_t NoOfExes = 0;
  int32_t NoOfURLs = 0;
  int32_t DXRRedCount = 0;
  int32_t DXRAmberCount = 0;
  int32_t DXRGreenCount = 0;
  int32_t TotalBottleneckCount = 0;
  int32_t CPUBottleneckCount = 0;
  int32_t RAMBottleneckCount = 0;
  int32_t DiskBottleneckCount = 0;
  int32_t NetBottleneckCount = 0;
};

struct TUserSessionAnalysisBreakdownRecord {
  std::string ExeNameVersionAndURL;
  std::string ExeName;
  std::string ExeVersion;
  std::string URLRoot;
  std::string URL;
  int32_t DXRRedCount = 0;
  int32_t DXRAmberCount = 0;
  int32_t DXRGreenCount = 0;
  int32_t TotalBottleneckCount = 0;
  int32_t CPUBottleneckCount = 0;
  int32_t RAMBottleneckCount = 0;
  int32_t DiskBottleneckCount = 0;
  int32_t NetBottleneckCount = 0;
};

// Session DXR categories: green below 5, amber from 5 to below 10, red from 10.
enum class TSessionDXRCategory { Green, Amber, Red };
TSessionDXRCategory SessionDXRCategory(float dxr);

class TUserSessionAnalysis {
public:
  // Walks the events in the given order (lfue_id order).
  void Analyse(const std::vector<const TLogFilteredUXEvent*>& events);

  bool HasEvents = false;
  TUserSessionAnalysisSummaryRecord Summary;
  std::vector<TUserSessionAnalysisBreakdownRecord> Breakdown;  // in order of first appearance
  // Of the last event walked.
  std::string ComputerDomainName;
  bool Portable = false;
  // The last non-empty configuration hashes walked.
  std::string HardwareConfigHash;
  std::string SoftwareConfigHash;
};

// A stat-grid cell pair with the value cell's colour ("" keeps the grid's colours).
struct TSessionStatRow {
  std::string Name;
  std::string Value;
  std::string Colour;
};
std::vector<TSessionStatRow> LeftSummaryRows(const TUserSessionAnalysisSummaryRecord& s);
std::vector<TSessionStatRow> RightSummaryRows(const TUserSessionAnalysisSummaryRecord& s,
                                              const std::string& consequentialCostText);
// One row per breakdown record: 11 cell texts and their colours.
nlohmann::json BreakdownRows(const std::vector<TUserSessionAnalysisBreakdownRecord>& breakdown);

// "dd-mmm-yy hh:mm", e.g. "05-Mar-24 14:07".
std::string FormatShortDateTime(TDateTime value);
// "%.1d days %.1d hours %.1d mins %.1d secs" of whole seconds.
std::string DurationText(int64_t seconds);
// A typed identifier with "|" is cut to its second "|"-separated field.
std::string CutUserSessionID(const std::string& text);
// Line 2 of the DXR plot title for slope m.
std::string DXRTrendSentence(float slope);

}  // namespace lmr
