#include "UserSessionAnalysis.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <unordered_map>

#include "LmrLib.h"
#include "StoredRowsGrid.h"

namespace lmr {

TSessionDXRCategory SessionDXRCategory(float dxr) {
  if (dxr >= 10.0f) return TSessionDXRCategory::Red;
  if (dxr >= 5.0f) return TSessionDXRCategory::Amber;
  return TSessionDXRCategory::Green;
}

namespace {

template <typename TRecord>
void CountCategoryAndBottlenecks(TRecord& r, const TLogFilteredUXEvent& e) {
  switch (SessionDXRCategory(e.lfue_DXR)) {
    case TSessionDXRCategory::Green: ++r.DXRGreenCount; break;
    case TSessionDXRCategory::Amber: ++r.DXRAmberCount; break;
    case TSessionDXRCategory::Red: ++r.DXRRedCount; break;
  }
  if (e.lfue_resource_bottleneck_count > 0) r.TotalBottleneckCount += e.lfue_resource_bottleneck_count;
  if (e.lfue_CPU_Bottleneck_Detected) ++r.CPUBottleneckCount;
  if (e.lfue_RAM_Bottleneck_Detected) ++r.RAMBottleneckCount;
  if (e.lfue_DISK_Bottleneck_Detected) ++r.DiskBottleneckCount;
  if (e.lfue_NET_Bottleneck_Detected) ++r.NetBottleneckCount;
}

std::string Printf(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string Decimal(int64_t v) { return std::to_string(v); }

// Whole seconds rounded half to even.
int64_t RoundSeconds(double seconds) {
  const int old = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(seconds);
  std::fesetround(old);
  return static_cast<int64_t>(r);
}

}  // namespace

void TUserSessionAnalysis::Analyse(const std::vector<const TLogFilteredUXEvent*>& events) {
  *this = TUserSessionAnalysis();
  if (events.empty()) return;
  HasEvents = true;
  TUserSessionAnalysisSummaryRecord& s = Summary;
  s.StartDate = std::numeric_limits<double>::max();
  s.EndDate = std::numeric_limits<double>::lowest();
  s.EventCount = static_cast<int32_t>(events.size()) - 1;
  float totalActive = 0, totalWait = 0;
  std::string computerName;
  std::set<std::string> exes, urlRoots;
  std::unordered_map<std::string, size_t> keys;
  for (const TLogFilteredUXEvent* e : events) {
    s.StartDate = std::min(s.StartDate, e->lfue_Event_Time);
    s.EndDate = std::max(s.EndDate, e->lfue_Event_Time);
    totalActive += e->lfue_Active_Time;
    totalWait += e->lfue_User_Wait_Time;
    ComputerDomainName = e->lfue_Computer_Domain_Name;
    computerName = e->lfue_Computer_Name;
    Portable = e->lfue_Portable;
    CountCategoryAndBottlenecks(s, *e);
    if (!e->lfue_hardware_Config_hash.empty()) HardwareConfigHash = e->lfue_hardware_Config_hash;
    if (!e->lfue_Software_Config_Hash.empty()) SoftwareConfigHash = e->lfue_Software_Config_Hash;
    const std::string exe = text::LowerCase(e->lfue_Exe_Name);
    const std::string version = text::LowerCase(text::Trim(e->lfue_Exe_Version));
    const std::string root = text::LowerCase(text::Trim(e->lfue_URL_root));
    const std::string key = text::Trim(exe + " " + version + " " + root);
    auto [it, isNew] = keys.try_emplace(key, Breakdown.size());
    if (isNew) {
      TUserSessionAnalysisBreakdownRecord r;
      r.ExeNameVersionAndURL = key;
      r.ExeName = exe;
      r.ExeVersion = version;
      r.URLRoot = root;
      Breakdown.push_back(std::move(r));
    }
    exes.insert(exe);
    urlRoots.insert(text::LowerCase(e->lfue_URL_root));
    CountCategoryAndBottlenecks(Breakdown[it->second], *e);
  }
  s.OverallDXR = totalActive > 0 ? totalWait / totalActive * 100.0f : 0.0f;
  s.TotalActiveTime = totalActive;
  s.TotalWaitTime = totalWait;
  s.AvgWaitTime = s.EventCount > 0 ? totalWait / static_cast<float>(s.EventCount) : 0.0f;
  s.NoOfExes = static_cast<int32_t>(exes.size());
  s.NoOfURLs = static_cast<int32_t>(urlRoots.size());
  s.ComputerName = computerName;
}

std::string FormatShortDateTime(TDateTime value) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%s-%02d %02d:%02d", d, kMonths[(mo >= 1 && mo <= 12) ? mo - 1 : 0], y % 100,
                h, mi);
  return buf;
}

std::string DurationText(int64_t seconds) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.1lld days %.1lld hours %.1lld mins %.1lld secs",
                static_cast<long long>(seconds / 86400), static_cast<long long>((seconds / 3600) % 24),
                static_cast<long long>((seconds / 60) % 60), static_cast<long long>(seconds % 60));
  return buf;
}

std::string CutUserSessionID(const std::string& text) {
  const size_t bar = text.find('|');
  if (bar == std::string::npos) return text;
  const size_t next = text.find('|', bar + 1);
  return text.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
}

std::string DXRTrendSentence(float slope) {
  const std::string m = Printf("%8.2f", slope);
  const std::string rounded = Printf("%.2f", slope);
  if (rounded == "0.00" || rounded == "-0.00")
    return "DXR trend remains constant over the plot period (slope = " + m + ").  ";
  if (slope > 0)
    return "DXR trend is increasing over the plot period (slope = " + m +
           "), showing that the user experience is degrading.  ";
  return "DXR trend is decreasing over the plot period (slope = " + m +
         "), showing that the user experience is improving.  ";
}

std::vector<TSessionStatRow> LeftSummaryRows(const TUserSessionAnalysisSummaryRecord& s) {
  const double spanMs = std::round((s.EndDate - s.StartDate) * 86400000.0);
  const int64_t spanSecs = spanMs > 0 ? static_cast<int64_t>(spanMs) / 1000 : 0;
  std::vector<TSessionStatRow> rows = {
      {"User Session First Event Time", FormatShortDateTime(s.StartDate), ""},
      {"User Session Last Event Time", FormatShortDateTime(s.EndDate), ""},
      {"User Session Duration", DurationText(spanSecs), ""},
      {"No of Events in User Session", Decimal(static_cast<uint32_t>(s.EventCount)), ""},
      {"Overall User Session DXR", Printf("%.1f", s.OverallDXR), DXRCellColour(s.OverallDXR)},
      {"Red DXR Event Count", Decimal(static_cast<uint32_t>(s.DXRRedCount)), ""},
      {"Amber DXR Event Count", Decimal(static_cast<uint32_t>(s.DXRAmberCount)), ""},
      {"Green DXR Event Count", Decimal(static_cast<uint32_t>(s.DXRGreenCount)), ""},
      {"Total Active Time", DurationText(RoundSeconds(s.TotalActiveTime)), ""},
      {"Average User Wait Time", Printf("%.1f", s.AvgWaitTime) + " secs", ""},
  };
  for (auto& r : rows) {
    if (text::StartsText("red", r.Name)) r.Colour = kDarkRed;
    else if (text::StartsText("amber", r.Name)) r.Colour = kOrange;
    else if (text::StartsText("green", r.Name)) r.Colour = kDarkGreen;
  }
  return rows;
}

std::vector<TSessionStatRow> RightSummaryRows(const TUserSessionAnalysisSummaryRecord& s,
                                              const std::string& consequentialCostText) {
  return {
      {"Total User Wait Time", DurationText(RoundSeconds(s.TotalWaitTime)), ""},
      {"Total Estimated Consequential Cost", consequentialCostText, ""},
      {"No of Distinct Desktop Apps (Exes)", Decimal(s.NoOfExes), ""},
      {"No of Distinct Web Apps (URL Roots)", Decimal(s.NoOfURLs), ""},
      {"Endpoint Total Bottleneck Count", Decimal(s.TotalBottleneckCount), ""},
      {"Endpoint CPU Bottleneck Count", Decimal(s.CPUBottleneckCount), ""},
      {"Endpoint RAM Bottleneck Count", Decimal(s.RAMBottleneckCount), ""},
      {"Endpoint Disk Bottleneck Count", Decimal(s.DiskBottleneckCount), ""},
      {"Endpoint Net Bottleneck Count", Decimal(s.NetBottleneckCount), ""},
      {"Desktop/Endpoint Computer Name", s.ComputerName, ""},
  };
}

nlohmann::json BreakdownRows(const std::vector<TUserSessionAnalysisBreakdownRecord>& breakdown) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& r : breakdown) {
    nlohmann::json cells = {r.ExeName, r.ExeVersion, r.URLRoot};
    nlohmann::json colours = {"", "", ""};
    const std::pair<int32_t, const char*> categories[] = {
        {r.DXRRedCount, kDarkRed}, {r.DXRAmberCount, kOrange}, {r.DXRGreenCount, kDarkGreen}};
    for (const auto& [count, colour] : categories) {
      cells.push_back(count > 0 ? Decimal(count) : "");
      colours.push_back(count > 0 ? colour : "");
    }
    for (int32_t n : {r.TotalBottleneckCount, r.CPUBottleneckCount, r.RAMBottleneckCount, r.DiskBottleneckCount,
                      r.NetBottleneckCount}) {
      cells.push_back(n != 0 ? Decimal(n) : "");
      colours.push_back("");
    }
    rows.push_back({{"cells", std::move(cells)}, {"colours", std::move(colours)}});
  }
  return rows;
}

}  // namespace lmr
