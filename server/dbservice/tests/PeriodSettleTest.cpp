// The moment up to which periods may be looked at, from the staging files the intake leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "FakeTimeZone.h"
#include "LmrDateConvLib.h"
#include "PeriodSettle.h"
#include "TimeZone.h"

using namespace lmr;
namespace fs = std::filesystem;

namespace {

// A fixed offset east of UTC; with Repeat set, every local time has a second reading an hour
// later, as in the hour repeated when the clocks go back.

std::string Utc(TDateTime t) { return DateTimeToISO8601UTC(t); }

class PeriodSettleTest : public ::testing::Test {
protected:
  void SetUp() override {
    FFolder = fs::temp_directory_path() / ("lmr_settle_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(FFolder);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(FFolder, ec);
  }
  fs::path Add(const std::string& name) {
    const fs::path p = FFolder / name;
    std::ofstream(p) << "x";
    return p;
  }
  fs::path FFolder;
};

TEST_F(PeriodSettleTest, OldestUnloadedFileComesFromTheNamesInTheServersZone) {
  const platform::testing::TFakeTimeZone plusOne(3600);
  TDateTime oldest = 0;
  EXPECT_FALSE(OldestUnloadedStagingFile({FFolder.string(), &plusOne}, oldest));  // empty folder
  EXPECT_FALSE(OldestUnloadedStagingFile({"", &plusOne}, oldest));                 // no folder given

  Add("LmrEventsStagingFile.csv_2024-03-15-11-00-58-250");        // open, local time
  Add("LmrEventsStagingFile.csv_2024-03-15-11-00-59-000_ready");  // handed over
  Add("FileEventsStagingFileOnErrorDump.txt_2024-03-15-08-00-00-000");
  ASSERT_TRUE(OldestUnloadedStagingFile({FFolder.string(), &plusOne}, oldest));
  EXPECT_EQ(Utc(oldest), "2024-03-15T10:00:58.250Z");

  // Of two readings of a repeated local hour the earlier one counts.
  const platform::testing::TFakeTimeZone repeated(3600, true);
  ASSERT_TRUE(OldestUnloadedStagingFile({FFolder.string(), &repeated}, oldest));
  EXPECT_EQ(Utc(oldest), "2024-03-15T10:00:58.250Z");
}

TEST_F(PeriodSettleTest, NameWithoutATimeStampTakesTheModificationTime) {
  const platform::testing::TFakeTimeZone utc(0);
  const fs::path odd = Add("LmrEventsStagingFile.csv_renamed-by-hand");
  const auto when = std::chrono::file_clock::from_sys(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::sys_days{std::chrono::year{2024} / 3 / 15} + std::chrono::hours{9} + std::chrono::minutes{30}));
  fs::last_write_time(odd, when);
  TDateTime oldest = 0;
  ASSERT_TRUE(OldestUnloadedStagingFile({FFolder.string(), &utc}, oldest));
  EXPECT_EQ(Utc(oldest), "2024-03-15T09:30:00.000Z");
}

TEST_F(PeriodSettleTest, HorizonIsTheEarlierOfNowAndTheOldestFileLessTheSettleTime) {
  const platform::testing::TFakeTimeZone utc(0);
  const TDateTime now = EncodeDateTime(2024, 3, 15, 10, 5);
  struct {
    const char* file;  // empty: none
    int settle;
    const char* horizon;
  } cases[] = {
      {"", 30, "2024-03-15T10:04:30.000Z"},
      {"", 0, "2024-03-15T10:05:00.000Z"},
      {"LmrEventsStagingFile.csv_2024-03-15-10-00-57-000", 30, "2024-03-15T10:00:27.000Z"},
      {"LmrEventsStagingFile.csv_2024-03-15-10-07-00-000_ready", 30, "2024-03-15T10:04:30.000Z"},  // named ahead
  };
  for (const auto& c : cases) {
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
    if (*c.file) Add(c.file);
    EXPECT_EQ(Utc(SettledHorizon(now, c.settle, {FFolder.string(), &utc})), c.horizon) << c.file << " " << c.settle;
  }
}

}  // namespace
