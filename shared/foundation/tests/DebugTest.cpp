#include <gtest/gtest.h>

#include <stdexcept>

#include "CpuUsage.h"
#include "Debug.h"
#include "FakeClock.h"
#include "FakeProcessMetrics.h"
#include "FakeTimeZone.h"
#include "LmrEventLogHelper.h"
#include "MemorySinks.h"

using namespace lmr;

namespace {
class DebugTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({&FClock, &FDebug, &FLog, &FMetrics});
    auto& s = DebugSettings();
    s.ProgramName = "LmrTest";
    s.EventSource = "LmrServer";
    s.EventLogOn = true;
    s.TraceOn = true;
  }
  void TearDown() override { ResetDebugOutput(); }

  platform::testing::TFakeClock FClock;
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
};
}  // namespace

TEST_F(DebugTest, RepeatFilterPassesOncePerTimeout) {
  InitialiseDebugOutput();
  WriteErrorOrDiagnosticEntry("disk full", etWarning, 1);
  FClock.Advance(10 * 1000);
  WriteErrorOrDiagnosticEntry("disk full", etWarning, 1);
  ASSERT_EQ(FLog.Entries().size(), 1u);
  EXPECT_EQ(FLog.Entries()[0].EventType, 2);
  EXPECT_EQ(FLog.Entries()[0].EventId, 3);
  EXPECT_EQ(FLog.Entries()[0].Source, "LmrServer");
  EXPECT_NE(FLog.Entries()[0].Message.find("LmrTest - "), std::string::npos);
  EXPECT_TRUE(FDebug.Contains("Event log message repeated too soon: disk full"));
  FClock.Advance(291 * 1000);  // 301 s after the first
  WriteErrorOrDiagnosticEntry("disk full", etWarning, 1);
  EXPECT_EQ(FLog.Entries().size(), 2u);
}

TEST_F(DebugTest, RepeatKeyIsFirstLineAndBreaksBecomeBars) {
  InitialiseDebugOutput();
  WriteErrorOrDiagnosticEntry("X.Y Error: boom\r\nframe1\r\nframe2", etError, 1);
  WriteErrorOrDiagnosticEntry("X.Y Error: boom\r\nother stack", etError, 1);
  ASSERT_EQ(FLog.Entries().size(), 1u);
  EXPECT_EQ(FLog.Entries()[0].EventId, 4);
  const std::string m = FLog.Entries()[0].Message;
  EXPECT_NE(m.find("X.Y Error: boom|frame1|frame2"), std::string::npos);
  EXPECT_EQ(m.find('\n'), std::string::npos);
}

TEST_F(DebugTest, DiagnosticsNeverReachEventLog) {
  InitialiseDebugOutput();
  WriteErrorOrDiagnosticEntry("just tracing", etDiagnostic, 1);
  EXPECT_TRUE(FLog.Entries().empty());
  EXPECT_TRUE(FDebug.Contains("just tracing"));
  WriteErrorOrDiagnosticEntry("info", etInformation, 1);
  ASSERT_EQ(FLog.Entries().size(), 1u);
  EXPECT_EQ(FLog.Entries()[0].EventId, 2);
}

TEST_F(DebugTest, ReportingLevelFilters) {
  InitialiseDebugOutput();
  WriteErrorOrDiagnosticEntry("level two line", etDiagnostic, 2);
  EXPECT_FALSE(FDebug.Contains("level two line"));
  DebugSettings().ReportingLevel = 2;
  WriteErrorOrDiagnosticEntry("level two line", etDiagnostic, 2);
  EXPECT_TRUE(FDebug.Contains("level two line"));
}

TEST_F(DebugTest, BeforeInitialiseWritesBareTextAndEventLog) {
  DebugSettings().EventLogOn = false;
  WriteErrorOrDiagnosticEntry("early failure", etError, 1);
  ASSERT_EQ(FDebug.Lines().size(), 1u);
  EXPECT_EQ(FDebug.Lines()[0], "early failure");
  ASSERT_EQ(FLog.Entries().size(), 1u);
}

TEST_F(DebugTest, HideEnteringAndLeaving) {
  InitialiseDebugOutput();
  DebugSettings().HideEnteringLeaving = true;
  UOutputDebugString("Entering: TFoo.Bar", 1);
  UOutputDebugString("Waypoint 3", 1);
  { TEnterLeave scope("TFoo.Baz"); }
  EXPECT_TRUE(FDebug.Lines().empty());
  UOutputDebugString("plain line", 1);
  ASSERT_EQ(FDebug.Lines().size(), 1u);
}

TEST_F(DebugTest, TraceLineFormatAndMemoryChange) {
  InitialiseDebugOutput();
  FMetrics.FMemory += 4096;
  UOutputDebugString("after alloc", 1);
  FMetrics.FMemory -= 4096;
  UOutputDebugString("after free", 1);
  auto lines = FDebug.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("LmrTest - "), std::string::npos);
  EXPECT_NE(lines[0].find(" - after alloc Thread:7 MemSize: 1052672(+4096:4096) CPU: 0.00% HandleCount: 12"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("MemSize: 1048576(-4096:0)"), std::string::npos) << lines[1];
}

// The time stamp is the program's local time: day, month and year roll over with the zone's offset.
TEST_F(DebugTest, TimeStampIsLocalTimeOfTheZone) {
  struct TCase {
    int64_t UtcMs;
    int32_t Offset;
    const char* Stamp;
  };
  const TCase cases[] = {
      {1709251199123LL, 3600, "LmrTest - 2024-03-01-00-59-59-123 - x"},     // 2024-02-29 23:59:59.123 UTC
      {1709251199123LL, -86399, "LmrTest - 2024-02-29-00-00-00-123 - x"},
      {1704067200007LL, -1800, "LmrTest - 2023-12-31-23-30-00-007 - x"},     // 2024-01-01 00:00:00.007 UTC
      {1704067200000LL, 19800, "LmrTest - 2024-01-01-05-30-00-000 - x"},
      {0, 0, "LmrTest - 1970-01-01-00-00-00-000 - x"},
  };
  for (const auto& c : cases) {
    platform::testing::TFakeTimeZone zone(c.Offset);
    FClock.Set(c.UtcMs);
    SetDebugEnvironment({&FClock, &FDebug, &FLog, &FMetrics, &zone});
    EXPECT_EQ(AddExeNameAndTimePrefix("x"), c.Stamp) << c.UtcMs << " " << c.Offset;
  }
}

TEST_F(DebugTest, ExcludedMessagesAreNotLogged) {
  InitialiseDebugOutput();
  DebugSettings().ExcludedMessages = {"*noisy*"};
  WriteErrorOrDiagnosticEntry("a NOISY thing", etWarning, 1);
  EXPECT_TRUE(FLog.Entries().empty());
}

TEST_F(DebugTest, CpuUsageSamplesAtMostEvery250ms) {
  auto c = CreateProcessCpuUsageCounter(1, 25, 3, FMetrics, FClock);
  ASSERT_TRUE(c);
  FClock.Advance(1000);
  FMetrics.FUser = 5000000;  // 500 ms of CPU in 1000 ms
  EXPECT_FLOAT_EQ(GetProcessCpuUsage(*c), 50.0f);
  FMetrics.FUser = 9000000;
  FClock.Advance(100);
  EXPECT_FLOAT_EQ(GetProcessCpuUsage(*c), 50.0f);
  EXPECT_EQ(c->Readings, 1);
  EXPECT_EQ(c->ReadingsAboveHigh, 1);
  FMetrics.FCpuReadable = false;
  EXPECT_EQ(CreateProcessCpuUsageCounter(1, 25, 3, FMetrics, FClock), nullptr);
}

TEST_F(DebugTest, UnrecognisedSourceStillWrites) {
  TLmrEventLogHelper helper(&FLog, &FDebug);
  helper.WriteInfo("Other", "hello");
  EXPECT_TRUE(FDebug.Contains("Using unrecognised Lmr event source: Other"));
  ASSERT_EQ(FLog.Entries().size(), 1u);
  helper.TestWindowsEventLog("Lmr");
  EXPECT_EQ(FLog.Entries().size(), 4u);
  EXPECT_EQ(FLog.Entries()[3].Message, "Error Test");
}

// A failure answered with a default value still shows in the trace, whatever was thrown.
TEST_F(DebugTest, CaughtExceptionsAnsweredWithADefaultAreTraced) {
  InitialiseDebugOutput();
  try {
    throw std::runtime_error("no battery information");
  } catch (...) {
    TraceCaughtException("IsPortableComputer");
  }
  try {
    throw 42;
  } catch (...) {
    TraceCaughtException("GetBIOSManufacturer");
  }
  EXPECT_TRUE(FDebug.Contains("IsPortableComputer: no battery information"));
  EXPECT_TRUE(FDebug.Contains("GetBIOSManufacturer: unknown exception"));
  EXPECT_TRUE(FLog.Entries().empty());
}
