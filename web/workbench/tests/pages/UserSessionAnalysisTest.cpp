#include <gtest/gtest.h>

#include "LocalizationDictionary.h"
#include "StoredRowsGrid.h"
#include "UserSessionAnalysis.h"

using namespace lmr;

TEST(LocalizationDictionaryTest, CaptionAndWidthOfAColumn) {
  const TLocalizationDictionary& d = WorkbenchLocalizationDictionary();
  EXPECT_EQ(d.Count(), 145u);
  struct {
    const char* Column;
    const char* Caption;
    int Width;
  } cases[] = {
      {"uxalog_alert_text", "Alert Text", 500},
      {"UXALOG_ALERT_TEXT", "Alert Text", 500},           // looked up in lower case
      {"uxalog_alert_timestamp", "Alert Time UTC", 200},
      {"dxrlog_report_timestamp", "Report Time UTC", 200},
      {"DXRlog_report_timestamp", "Report Time UTC", 200},
      {"sument_uwt_conseq_cost", "Conseq Cost", 100},
      {"sument_id", "Summary ID", 100},                   // a third field is ignored
      {"uxalog_total_no_of_web_apps", "Total Web Appsv", 0},  // no width
      {"lfue_event_time", "Event Time", 150},
      {"lfue_Lmrhub_ver_no", "lfue_Lmrhub_ver_no", 0},    // its key has capitals: never found
      {"no_such_column", "no_such_column", 0},
  };
  for (const auto& c : cases) {
    const TLocalizedColumn r = d.LocalizeText(c.Column, "de");
    EXPECT_EQ(r.Caption, c.Caption) << c.Column;
    EXPECT_EQ(r.Width, c.Width) << c.Column;
  }
  const nlohmann::json unknown = GridColumn("mystery");
  EXPECT_EQ(unknown["title"], "mystery");
  EXPECT_FALSE(unknown.contains("width"));  // keeps the designed width
  EXPECT_EQ(GridColumn("uxalog_alert_text")["width"], 500);
}

TEST(GridColoursTest, TriageSeverityAndDXR) {
  EXPECT_EQ(TriageScoreColour(2), "#006400");
  EXPECT_EQ(TriageScoreColour(3), "#FF8C00");
  EXPECT_EQ(TriageScoreColour(4), "#FF8C00");
  EXPECT_EQ(TriageScoreColour(5), "#8B0000");
  EXPECT_EQ(SeverityTextColour("High"), "#8B0000");
  EXPECT_EQ(SeverityTextColour("Critical"), "#8B0000");
  EXPECT_EQ(SeverityTextColour("Warning"), "#FF8C00");
  EXPECT_EQ(SeverityTextColour("Error"), "#FF8C00");
  EXPECT_EQ(SeverityTextColour("warning"), "#006400");
  EXPECT_EQ(SeverityTextColour("Info"), "#006400");
  EXPECT_EQ(DXRCellColour(5.0), "#006400");
  EXPECT_EQ(DXRCellColour(5.01), "#FF8C00");
  EXPECT_EQ(DXRCellColour(10.0), "#FF8C00");
  EXPECT_EQ(DXRCellColour(10.1), "#8B0000");
}

TEST(GridOrderTest, OnlyListedFieldsAndDirections) {
  const std::string def = "sument_dxr DESC";
  EXPECT_EQ(GridOrderBy("", {"a"}, {}, def), def);
  EXPECT_EQ(GridOrderBy("a:AN", {"a"}, {}, def), "a ASC, sument_dxr DESC");
  EXPECT_EQ(GridOrderBy("a:DN", {"a"}, {"a"}, def), "lower(a) DESC, sument_dxr DESC");
  EXPECT_EQ(GridOrderBy("a; DROP TABLE x:AN", {"a"}, {}, def), def);
  EXPECT_EQ(GridOrderBy("a:XX", {"a"}, {}, def), def);
}

namespace {

TLogFilteredUXEvent Event(int64_t id, const std::string& exe, const std::string& version, const std::string& root,
                          float dxr, float active = 10, float wait = 1) {
  TLogFilteredUXEvent e;
  e.lfue_ID = id;
  e.lfue_Exe_Name = exe;
  e.lfue_Exe_Version = version;
  e.lfue_URL_root = root;
  e.lfue_DXR = dxr;
  e.lfue_Active_Time = active;
  e.lfue_User_Wait_Time = wait;
  e.lfue_Event_Time = EncodeDateTime(2024, 3, 5, 14, 0, 0) + static_cast<double>(id) / 1440.0;
  e.lfue_Computer_Name = "WS" + std::to_string(id);
  e.lfue_Computer_Domain_Name = "DOM";
  return e;
}

std::vector<const TLogFilteredUXEvent*> Ptrs(const std::vector<TLogFilteredUXEvent>& v) {
  std::vector<const TLogFilteredUXEvent*> p;
  for (const auto& e : v) p.push_back(&e);
  return p;
}

}  // namespace

TEST(UserSessionAnalysisTest, BreakdownMergesCaseAndBlanksOfOneExe) {
  std::vector<TLogFilteredUXEvent> ev = {Event(1, "WINWORD.EXE", " 16.0 ", "", 4.99f),
                                         Event(2, "WINWORD.EXE", " 16.0 ", "", 5.0f),
                                         Event(3, "winword.exe", "16.0", "", 9.99f)};
  ev[1].lfue_CPU_Bottleneck_Detected = true;
  ev[1].lfue_resource_bottleneck_count = 2;
  ev[2].lfue_resource_bottleneck_count = -1;  // not added
  TUserSessionAnalysis a;
  a.Analyse(Ptrs(ev));
  ASSERT_EQ(a.Breakdown.size(), 1u);
  const auto& b = a.Breakdown[0];
  EXPECT_EQ(b.ExeNameVersionAndURL, "winword.exe 16.0");
  EXPECT_EQ(b.ExeName, "winword.exe");
  EXPECT_EQ(b.ExeVersion, "16.0");
  EXPECT_EQ(b.DXRGreenCount + b.DXRAmberCount + b.DXRRedCount, 3);
  EXPECT_EQ(b.TotalBottleneckCount, 2);
  EXPECT_EQ(b.CPUBottleneckCount, 1);
  const nlohmann::json rows = BreakdownRows(a.Breakdown);
  EXPECT_EQ(rows[0]["cells"],
            nlohmann::json({"winword.exe", "16.0", "", "", "2", "1", "2", "1", "", "", ""}));
  EXPECT_EQ(rows[0]["colours"],
            nlohmann::json({"", "", "", "", "#FF8C00", "#006400", "", "", "", "", ""}));
  // Only desktop applications: the empty root is one web app.
  EXPECT_EQ(a.Summary.NoOfExes, 1);
  EXPECT_EQ(a.Summary.NoOfURLs, 1);
  // The last event walked names the computer.
  EXPECT_EQ(a.Summary.ComputerName, "WS3");
}

TEST(UserSessionAnalysisTest, DXRBandsCountsAndAverages) {
  std::vector<TLogFilteredUXEvent> ev = {Event(1, "a.exe", "1", "", 4.99f, 100, 4),
                                         Event(2, "a.exe", "1", "", 5.0f, 100, 6),
                                         Event(3, "b.exe", "1", "https://x.example", 9.99f, 100, 10),
                                         Event(4, "b.exe", "1", "https://y.example", 10.0f, 100, 20)};
  TUserSessionAnalysis a;
  a.Analyse(Ptrs(ev));
  const auto& s = a.Summary;
  EXPECT_EQ(s.DXRGreenCount, 1);
  EXPECT_EQ(s.DXRAmberCount, 2);
  EXPECT_EQ(s.DXRRedCount, 1);
  EXPECT_EQ(s.EventCount, 3);  // one less than the rows read
  EXPECT_FLOAT_EQ(s.TotalWaitTime, 40.0f);
  EXPECT_FLOAT_EQ(s.AvgWaitTime, 40.0f / 3);
  EXPECT_FLOAT_EQ(s.OverallDXR, 10.0f);
  EXPECT_EQ(s.NoOfURLs, 3);
  const auto left = LeftSummaryRows(s);
  ASSERT_EQ(left.size(), 10u);
  EXPECT_EQ(left[0].Value, "05-Mar-24 14:01");
  EXPECT_EQ(left[1].Value, "05-Mar-24 14:04");
  EXPECT_EQ(left[2].Value, "0 days 0 hours 3 mins 0 secs");
  EXPECT_EQ(left[3].Name, "No of Events in User Session");
  EXPECT_EQ(left[3].Value, "3");
  EXPECT_EQ(left[4].Value, "10.0");
  EXPECT_EQ(left[4].Colour, "#FF8C00");  // exactly 10 is not above 10
  EXPECT_EQ(left[5].Colour, "#8B0000");
  EXPECT_EQ(left[6].Colour, "#FF8C00");
  EXPECT_EQ(left[7].Colour, "#006400");
  EXPECT_EQ(left[8].Value, "0 days 0 hours 6 mins 40 secs");
  EXPECT_EQ(left[9].Value, "13.3 secs");
  const auto right = RightSummaryRows(s, "$0.44");
  EXPECT_EQ(right[0].Value, "0 days 0 hours 0 mins 40 secs");
  EXPECT_EQ(right[1].Value, "$0.44");
  EXPECT_EQ(right[9].Name, "Desktop/Endpoint Computer Name");
  EXPECT_EQ(right[9].Value, "WS4");
}

TEST(UserSessionAnalysisTest, ThreeRowsAndEdgeCases) {
  std::vector<TLogFilteredUXEvent> three = {Event(1, "a.exe", "1", "", 1, 10, 3), Event(2, "a.exe", "1", "", 1, 10, 3),
                                            Event(3, "a.exe", "1", "", 1, 10, 3)};
  TUserSessionAnalysis a;
  a.Analyse(Ptrs(three));
  EXPECT_EQ(a.Summary.EventCount, 2);
  EXPECT_FLOAT_EQ(a.Summary.AvgWaitTime, 4.5f);

  std::vector<TLogFilteredUXEvent> idle = {Event(1, "a.exe", "1", "", 0, 0, 0)};
  a.Analyse(Ptrs(idle));
  EXPECT_EQ(a.Summary.EventCount, 0);
  EXPECT_EQ(a.Summary.AvgWaitTime, 0.0f);
  EXPECT_EQ(LeftSummaryRows(a.Summary)[4].Value, "0.0");

  a.Analyse({});
  EXPECT_FALSE(a.HasEvents);
  EXPECT_TRUE(a.Breakdown.empty());
}

TEST(UserSessionAnalysisTest, TextsOfTheForm) {
  EXPECT_EQ(DurationText(90061), "1 days 1 hours 1 mins 1 secs");
  EXPECT_EQ(CutUserSessionID("srv01|ws01#2#1700000000"), "ws01#2#1700000000");
  EXPECT_EQ(CutUserSessionID("srv01|ws01#2|x"), "ws01#2");
  EXPECT_EQ(CutUserSessionID("ws01#2#1700000000"), "ws01#2#1700000000");
  EXPECT_EQ(DXRTrendSentence(0.004f), "DXR trend remains constant over the plot period (slope =     0.00).  ");
  EXPECT_EQ(DXRTrendSentence(0.006f),
            "DXR trend is increasing over the plot period (slope =     0.01), showing that the user experience is "
            "degrading.  ");
  EXPECT_EQ(DXRTrendSentence(-2.5f),
            "DXR trend is decreasing over the plot period (slope =    -2.50), showing that the user experience is "
            "improving.  ");
  EXPECT_EQ(FormatShortDateTime(EncodeDateTime(2026, 12, 7, 9, 5, 59)), "07-Dec-26 09:05");
}
