#include <gtest/gtest.h>

#include "DEXPlotsAndTrendsDashboard.h"
#include "DashboardFigures.h"
#include "LmrOverviewDashboard.h"
#include "LmrTrendCalc.h"
#include "RollingDEXSummaryDashboards.h"

using namespace lmr;

TEST(TrendCalc, LeastSquaresLine) {
  TLmrTrendCalc t;
  t.AddValues("a", 2, 1);
  t.AddValues("b", 4, 2);
  t.AddValues("c", 6, 3);
  t.CalculateTrendParameters();
  EXPECT_FLOAT_EQ(t.FM, 2.0f);
  EXPECT_FLOAT_EQ(t.FC, 0.0f);
  EXPECT_FLOAT_EQ(t.CalcYFromXForTrend(4), 8.0f);
  EXPECT_EQ(t.FICount, 3);
  EXPECT_EQ(t.FXLabels[2], "b");
  EXPECT_FLOAT_EQ(t.FXAvg, 2.0f);
  EXPECT_FLOAT_EQ(t.FYAvg, 4.0f);
}

TEST(TrendCalc, SinglePointAndNoPointsAreLevel) {
  TLmrTrendCalc one;
  one.AddValues("a", 7.5f, 1);
  one.CalculateTrendParameters();
  EXPECT_FLOAT_EQ(one.FM, 0.0f);
  EXPECT_FLOAT_EQ(one.FC, 7.5f);
  TLmrTrendCalc none;
  none.CalculateTrendParameters();
  EXPECT_FLOAT_EQ(none.FM, 0.0f);
  EXPECT_FLOAT_EQ(none.FC, 0.0f);
  EXPECT_FLOAT_EQ(none.CalcYFromXForTrend(3), 0.0f);
}

TEST(PlotsAndTrends, TitleSentences) {
  struct TCase {
    const char* Metric;
    float Slope;
    const char* Line1;
    const char* Line2;
  } cases[] = {
      {"DXR", 0.004f, "Periodic Plot of DXR (Digital Experience Rating) filtered by: \"All|*\"/\"All\". ",
       "DXR trend remains constant over the plot period (slope =     0.00).  "},
      {"DXR", 0.006f, "Periodic Plot of DXR (Digital Experience Rating) filtered by: \"All|*\"/\"All\". ",
       "DXR trend is increasing over the plot period (slope =     0.01), showing that the user experience is "
       "degrading.  "},
      {"DXR", -1.5f, "Periodic Plot of DXR (Digital Experience Rating) filtered by: \"All|*\"/\"All\". ",
       "DXR trend is decreasing over the plot period (slope =    -1.50), showing that the user experience is "
       "improving.  "},
      {"UserWaitTime", 2.25f, "Periodic Plot of UWT (User Wait Time) filtered by: \"All|*\"/\"All\". ",
       "UWT trend is increasing over the plot period (slope =      2.2), showing that user wait times are "
       "increasing.  "},
      {"ConsequentialCost", -3.0f, "Periodic Plot of CC (Consequential Cost) filtered by: \"All|*\"/\"All\". ",
       "CC trend is decreasing over the plot period (slope =     -3.0), showing that costs is decreasing.  Overall "
       "total estimated Consequential Cost: $12.00"},
      {"ConsequentialCost", 0.0f, "Periodic Plot of CC (Consequential Cost) filtered by: \"All|*\"/\"All\". ",
       "CC trend remains constant over the plot period (slope =      0.0).  Overall total estimated Consequential "
       "Cost: $12.00"},
  };
  for (const auto& c : cases) {
    std::string l1, l2;
    PlotsAndTrendsTitle(c.Metric, "All|*", "All", c.Slope, "$12.00", l1, l2);
    EXPECT_EQ(l1, c.Line1) << c.Metric << " " << c.Slope;
    EXPECT_EQ(l2, c.Line2) << c.Metric << " " << c.Slope;
  }
  EXPECT_EQ(PlotMetricColumn("DXR"), "sument_dxr");
  EXPECT_EQ(PlotMetricColumn("UserWaitTime"), "sument_uwt_avg");
  EXPECT_EQ(PlotMetricColumn("ConsequentialCost"), "sument_uwt_conseq_cost");
}

TEST(PlotsAndTrends, EditFallbacks) {
  EXPECT_EQ(PlotsAndTrendsRefreshSecs("0"), 60);
  EXPECT_EQ(PlotsAndTrendsRefreshSecs("20000"), 60);
  EXPECT_EQ(PlotsAndTrendsRefreshSecs("abc"), 60);
  EXPECT_EQ(PlotsAndTrendsRefreshSecs("45"), 45);
  EXPECT_EQ(PlotWindowDays(7.5), 8);
  EXPECT_EQ(PlotWindowDays(6.5), 6);
  EXPECT_EQ(PlotWindowDays(90), 90);
}

TEST(Rolling, EditFallbacksAndComputerName) {
  EXPECT_EQ(RollingRefreshSecs("abc"), 60);
  EXPECT_EQ(RollingRefreshSecs("0"), 30);
  EXPECT_EQ(RollingRefreshSecs("20000"), 30);
  EXPECT_EQ(RollingRefreshSecs("5000"), 5000);
  EXPECT_EQ(RollingWindowMins("0"), 10);
  EXPECT_EQ(RollingWindowMins("abc"), 10);
  EXPECT_EQ(RollingWindowMins("45"), 45);
  EXPECT_EQ(ComputerNameOfSession("WS01#alice#1700000000"), "WS01");
  EXPECT_EQ(ComputerNameOfSession("no-hash-here"), "");
}

TEST(DashboardColours, DXRBandsAndColours) {
  EXPECT_STREQ(DXRColour(5.0f), "#006400");
  EXPECT_STREQ(DXRColour(10.0f), "#FF8C00");
  EXPECT_STREQ(DXRColour(10.1f), "#8B0000");
  EXPECT_STREQ(DXRColourOfText("5.0"), "#006400");
  EXPECT_STREQ(DXRColourOfText("10.0"), "#FF8C00");
  EXPECT_STREQ(DXRColourOfText("10.1"), "#8B0000");
  EXPECT_STREQ(DXRColourOfText("n/a"), "#006400");
  const TDXRBandCounts c = CountDXRBands({4.99f, 5.0f, 5.01f, 10.0f, 10.01f});
  EXPECT_EQ(c.Good, 2);
  EXPECT_EQ(c.Degraded, 2);
  EXPECT_EQ(c.Poor, 1);
}

TEST(Overview, TimeSinceLastEventAndWaitTimeTexts) {
  const TDateTime now = EncodeDateTime(2026, 12, 17, 12, 0, 0);
  struct TCase {
    double HoursAgo;
    const char* Text;
    const char* Colour;
  } cases[] = {
      {0, "0 days 0 hours 0 mins 0 secs", "#006400"},
      {12, "0 days 12 hours 0 mins 0 secs", "#006400"},
      {13, "0 days 13 hours 0 mins 0 secs", "#FF8C00"},
      {25, "1 days 1 hours 0 mins 0 secs", "#8B0000"},
      {-2, "0 days 2 hours 0 mins 0 secs", "#006400"},
  };
  for (const auto& c : cases) {
    const TLastEventSeen d = LastEventSeenDiff(now - c.HoursAgo / 24.0, now);
    EXPECT_EQ(DaysHoursMinsSecsText(d.Days, d.Hours, d.Mins, d.Secs), c.Text) << c.HoursAgo;
    EXPECT_STREQ(LastEventSeenColour(d), c.Colour) << c.HoursAgo;
  }
  EXPECT_EQ(WholeSecondsText(RoundHalfEven(90061.4)), "1 days 1 hours 1 mins 1 secs");
  EXPECT_EQ(WholeSecondsText(0), "0 days 0 hours 0 mins 0 secs");
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
}

TEST(DashboardFormats, DatesAndTimestamps) {
  const TDateTime t = EncodeDateTime(2026, 12, 7, 9, 5, 3);
  EXPECT_EQ(FormatShortDateTime(t), "07-Dec-26 09:05");
  EXPECT_EQ(FormatDefaultDateTime(t), "07/12/2026 09:05:03");
  TDateTime p = 0;
  ASSERT_TRUE(ParsePgTimestamp("2026-12-07 09:05:03.250", p));
  EXPECT_EQ(PgTimestampText(p), "2026-12-07 09:05:03.250");
  ASSERT_TRUE(ParsePgTimestamp("2026-12-07T09:05", p));
  EXPECT_EQ(FormatDefaultDateTime(p), "07/12/2026 09:05:00");
  EXPECT_FALSE(ParsePgTimestamp("yesterday", p));
  EXPECT_FALSE(ParsePgTimestamp("2026-13-07 00:00:00", p));
}
