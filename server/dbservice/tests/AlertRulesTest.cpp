#include <gtest/gtest.h>

#include "LmrAlertCheckThread.h"
#include "LmrReportWriterThread.h"
#include "LmrWatchdogThread.h"

using namespace lmr;

TEST(AlertRules, ThresholdsAbsoluteAndPercent) {
  struct Case {
    const char* text;
    int64_t events;
    int64_t threshold;
  } cases[] = {
      {"10%", 1000, 100},  {"0%", 1000, 10},  {"-5%", 1000, 10},  {"150%", 1000, 1000}, {"abc", 1000, 1},
      {"abc%", 1000, 10},  {"2.5%", 100, 2},  {"3.5%", 100, 4},   {"0.01%", 1000, 1},   {"10%", 0, 1},
      {"25", 1000, 25},    {" 7 ", 3, 7},     {"", 1000, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalcEventCountThreshold(c.text, c.events), c.threshold) << c.text << " of " << c.events;
}

TEST(AlertRules, TriageIsSeverityPlusFourTerms) {
  TDatasetStatsAndValues s;
  s.MatchedEventCount = 1;
  s.NoOfUsersAffected = s.NoOfDesktopAppsAffected = s.NoOfWebAppsAffected = 1;
  EXPECT_EQ(CalcTriageScore(1, s), 1);
  s.MatchedEventCount = 5;
  s.NoOfUsersAffected = 2;
  s.NoOfWebAppsAffected = 3;
  EXPECT_EQ(CalcTriageScore(3, s), 6);
  s.NoOfDesktopAppsAffected = 2;
  EXPECT_EQ(CalcTriageScore(5, s), 9);
}

TEST(AlertRules, AlertTextPlaceholders) {
  TDateTime start = EncodeDateTime(2024, 2, 15, 10, 0);
  TDateTime end = EncodeDateTime(2024, 2, 15, 11, 0);
  EXPECT_EQ(BuildAlertText("$AlertActualValue$ at $PeriodStart$", 50, 100, end, start),
            "100 at '2024-02-15 10:00:00'");
  EXPECT_EQ(BuildAlertText("$alertthresholdvalue$ reached before $PERIODEND$", 50, 100, end, start),
            "50 reached before '2024-02-15 11:00:00'");
}

TEST(ReportTemplatePathTest, OnlyPlainNamesInsideTheFolder) {
  std::string error;
  EXPECT_EQ(ReportTemplatePath("/srv/Reports", "Daily.REPORT_TEMPLATE", error), "/srv/Reports/Daily.REPORT_TEMPLATE");
  EXPECT_TRUE(error.empty());
  for (const char* bad : {"../secret", "..", ".", "sub/x.REPORT_TEMPLATE", "/etc/passwd", "a\\b", ""}) {
    EXPECT_EQ(ReportTemplatePath("/srv/Reports", bad, error), "") << bad;
    EXPECT_EQ(error, std::string("Invalid report template name: ") + bad);
  }
}

TEST(WatchdogProbeBaseTest, SchemeAndHostOnly) {
  struct Case {
    const char* url;
    const char* base;
  } cases[] = {
      {"https://S:86", "https://S"},
      {"https://S:86/LmrWebService?x=1", "https://S"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1"},
      {"http://[::1]:86", "http://[::1]"},
      {"http://user:pw@host:86", "http://host"},
      {"server.example:86", "http://server.example"},
      {"", "http://127.0.0.1"},
      {"ftp://host", "http://host"},
  };
  for (const auto& c : cases) EXPECT_EQ(WatchdogProbeBase(c.url), c.base) << c.url;
}
