#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "Debug.h"
#include "FakeClock.h"
#include "LmrDateConvLib.h"
#include "MemorySinks.h"

using namespace lmr;

namespace {
class ScopedTZ {
public:
  explicit ScopedTZ(const char* tz) {
    const char* old = getenv("TZ");
    FHad = old != nullptr;
    if (FHad) FOld = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTZ() {
    if (FHad) setenv("TZ", FOld.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  bool FHad = false;
  std::string FOld;
};

class DateConvTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({&FClock, &FDebug, &FLog, nullptr});
    DebugSettings().EventSource = "Lmr";
    SetDateConvSources(&FClock, nullptr);
  }
  void TearDown() override {
    SetDateConvSources(nullptr, nullptr);
    ResetDebugOutput();
  }
  platform::testing::TFakeClock FClock{1708004730123LL};  // 2024-02-15T13:45:30.123Z
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
};
}  // namespace

TEST_F(DateConvTest, EpochToDayNumber) {
  EXPECT_DOUBLE_EQ(ConvEpochTimeMilliToUTCDateTime(0), 25569.0);
  EXPECT_DOUBLE_EQ(ConvEpochTimeMilliToUTCDateTime(86400000), 25570.0);
  EXPECT_EQ(GetNowAsUTCEpochTimeMilli(), 1708004730123LL);
  EXPECT_EQ(DateTimeToEpochMilli(ConvEpochTimeMilliToUTCDateTime(GetNowAsUTCEpochTimeMilli())), 1708004730123LL);
}

TEST_F(DateConvTest, Iso8601RoundTripAndDateAlone) {
  TDateTime t = ConvEpochTimeMilliToUTCDateTime(1708004730123LL);
  EXPECT_EQ(ConvDateTimeToISO8601(t), "2024-02-15T13:45:30.123Z");
  EXPECT_EQ(DateTimeToEpochMilli(ConvISO8601ToUTCDateTime("2024-02-15T13:45:30.123Z")), 1708004730123LL);
  EXPECT_DOUBLE_EQ(ConvISO8601ToUTCDateTime("2024-02-15"), EncodeDateTime(2024, 2, 15));
  EXPECT_EQ(DateTimeToEpochMilli(ConvISO8601ToUTCDateTime("2024-02-15T15:45:30.123+02:00")), 1708004730123LL);
}

TEST_F(DateConvTest, BadIsoTextGivesZeroAndWarning) {
  DebugSettings().EventLogOn = true;
  for (const char* bad : {"abc", "", "2024-13-01", "2024-02-15T1", "2024-02-15Tzz"}) {
    FLog.Clear();
    EXPECT_EQ(ConvISO8601ToUTCDateTime(bad), 0.0) << bad;
    ASSERT_EQ(FLog.Entries().size(), 1u) << bad;
    EXPECT_EQ(FLog.Entries()[0].EventType, 2);
    EXPECT_NE(FLog.Entries()[0].Message.find("ConvISO8601ToUTCDateTime: "), std::string::npos);
  }
}

TEST_F(DateConvTest, BiasTruncatesTowardZero) {
  struct Case {
    const char* tz;
    int bias;
  } cases[] = {
      {"<+0545>-5:45", 5}, {"<-0930>9:30", -9}, {"<-0330>3:30", -3}, {"UTC0", 0}, {"<+0530>-5:30", 5},
  };
  for (const auto& c : cases) {
    ScopedTZ tz(c.tz);
    EXPECT_EQ(GetTimeZoneBiasInt(), c.bias) << c.tz;
    EXPECT_EQ(GetDaylightSavingBiasInt(), 0) << c.tz;
  }
}

TEST_F(DateConvTest, DaylightSavingAddsOneHour) {
  ScopedTZ tz("CET-1CEST,M3.5.0,M10.5.0/3");
  FClock.Set(1720000000000LL);  // July 2024
  EXPECT_EQ(GetDaylightSavingBiasInt(), 1);
  EXPECT_EQ(GetTimeZoneBiasInt(), 2);
  FClock.Set(1705000000000LL);  // January 2024
  EXPECT_EQ(GetDaylightSavingBiasInt(), 0);
  EXPECT_EQ(GetTimeZoneBiasInt(), 1);
}

TEST_F(DateConvTest, LocalToUtcIso) {
  ScopedTZ tz("CET-1CEST,M3.5.0,M10.5.0/3");
  DebugSettings().TraceOn = true;
  DebugSettings().ReportingLevel = 2;
  EXPECT_EQ(ConvDateTimeToUTCISO8601(EncodeDateTime(2024, 7, 1, 12, 0, 0)), "2024-07-01T10:00:00.000Z");
  EXPECT_TRUE(FDebug.Contains("lttDaylight - Current time is Daylight."));
  EXPECT_EQ(ConvDateTimeToUTCISO8601(EncodeDateTime(2024, 1, 1, 12, 0, 0)), "2024-01-01T11:00:00.000Z");
  EXPECT_TRUE(FDebug.Contains("lttStandard - Current time is Standard."));
}

TEST_F(DateConvTest, UploadDate) {
  setlocale(LC_TIME, "C");
  EXPECT_EQ(FormatUploadDate(0), "");
  EXPECT_EQ(FormatUploadDate(EncodeDateTime(1999, 12, 31, 23, 59)), "");
  EXPECT_EQ(FormatUploadDate(EncodeDateTime(2000, 1, 1)), "01/01/00 00:00:00");
}
