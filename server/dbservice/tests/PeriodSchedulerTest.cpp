#include <gtest/gtest.h>

#include "PeriodScheduler.h"

using namespace lmr;

namespace {
std::string Iso(TDateTime t) { return ConvDateTimeToISO8601(t); }
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0) { return EncodeDateTime(y, mo, d, h, mi); }
}  // namespace

TEST(PeriodScheduler, PeriodEndsAreCalendarAligned) {
  struct Case {
    const char* unit;
    int freq;
    TDateTime start;
    const char* end;
  } cases[] = {
      {"hour", 2, At(2024, 2, 15, 14, 37), "2024-02-15T16:00:00.000Z"},
      {"HOUR", 1, At(2024, 2, 15, 14, 0), "2024-02-15T15:00:00.000Z"},
      {"day", 1, At(2024, 2, 14, 10, 30), "2024-02-15T00:00:00.000Z"},
      {"week", 1, At(2024, 2, 14, 15, 0), "2024-02-21T00:00:00.000Z"},  // a Wednesday
      {"month", 1, At(2024, 1, 31, 12, 0), "2024-02-01T00:00:00.000Z"},
      {"month", 3, At(2024, 11, 5), "2025-02-01T00:00:00.000Z"},
      {"year", 1, At(2024, 2, 15, 9, 0), "2025-02-01T00:00:00.000Z"},
      {"minute", 5, At(2024, 2, 15, 14, 37) + 20.0 / 86400, "2024-02-15T14:42:00.000Z"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Iso(CalcPeriodEnd(c.start, ParsePeriodUnit(c.unit), c.freq)), c.end) << c.unit << " " << c.freq;
  EXPECT_EQ(ParsePeriodUnit("fortnight"), TPeriodUnit::Invalid);
  EXPECT_EQ(ParsePeriodUnit(""), TPeriodUnit::Invalid);
}

TEST(PeriodScheduler, FirstDailyPeriodIsShortThenWholeDays) {
  auto periods = DuePeriods(At(2024, 2, 14, 10, 30), At(2024, 2, 17, 9, 0), TPeriodUnit::Day, 1);
  ASSERT_EQ(periods.size(), 3u);
  EXPECT_EQ(Iso(periods[0].Start), "2024-02-14T10:30:00.000Z");
  EXPECT_EQ(Iso(periods[0].End), "2024-02-15T00:00:00.000Z");
  EXPECT_EQ(Iso(periods[1].Start), "2024-02-15T00:00:00.000Z");
  EXPECT_EQ(Iso(periods[2].End), "2024-02-17T00:00:00.000Z");
}

TEST(PeriodScheduler, CatchesUpAfterDowntimeAndWaitsForUnfinishedPeriod) {
  // Three days down: three daily periods in one call; the running day is not due.
  EXPECT_EQ(DuePeriods(At(2024, 2, 12), At(2024, 2, 15, 8, 0), TPeriodUnit::Day, 1).size(), 3u);
  EXPECT_TRUE(DuePeriods(At(2024, 2, 15, 14, 0), At(2024, 2, 15, 14, 59), TPeriodUnit::Hour, 1).empty());
  EXPECT_TRUE(DuePeriods(At(2024, 2, 15), At(2024, 3, 1), TPeriodUnit::Day, 0).empty());
  EXPECT_TRUE(DuePeriods(At(2024, 2, 15), At(2024, 3, 1), TPeriodUnit::Invalid, 1).empty());
  EXPECT_EQ(DuePeriods(At(2024, 1, 1), At(2024, 3, 1), TPeriodUnit::Hour, 1, 10).size(), 10u);
}

TEST(PeriodScheduler, UnsetCheckTimeIsADateIn1899) {
  EXPECT_TRUE(IsUnsetCheckTime(0));
  EXPECT_TRUE(IsUnsetCheckTime(EncodeDateTime(1899, 12, 31, 23, 59)));
  EXPECT_FALSE(IsUnsetCheckTime(EncodeDateTime(1900, 1, 1)));
  EXPECT_EQ(Iso(TruncateToHour(At(2024, 2, 15, 14, 37) + 20.0 / 86400)), "2024-02-15T14:00:00.000Z");
}
