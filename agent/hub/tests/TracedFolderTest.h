#pragma once
// A test with the trace and event log kept in memory, a fake clock, a fixed time zone and a fresh
// folder of its own, removed afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeTimeZone.h"
#include "LmrDateConvLib.h"
#include "MemorySinks.h"

namespace lmr::testing {

class TTracedFolderTest : public ::testing::Test {
protected:
  // prefix names the folder; zoneOffsetSeconds is local time minus UTC.
  explicit TTracedFolderTest(std::string prefix, int32_t zoneOffsetSeconds = 0)
      : Zone(zoneOffsetSeconds), FPrefix(std::move(prefix)) {}

  void SetUp() override {
    ResetDebugOutput();
    TDebugEnvironment env;
    env.DebugSink = &Trace;
    env.EventLogSink = &Log;
    env.Clock = &Clock;
    SetDebugEnvironment(env);
    SetDateConvSources(&Clock, &Zone);
    Folder = std::filesystem::temp_directory_path() /
             (FPrefix + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override {
    SetDateConvSources(nullptr, nullptr);
    ResetDebugOutput();
    std::filesystem::remove_all(Folder);
  }

  platform::testing::TFakeClock Clock{1'700'000'000'000};
  platform::testing::TFakeTimeZone Zone;
  platform::testing::TMemoryDebugSink Trace;
  platform::testing::TMemoryEventLogSink Log;
  std::filesystem::path Folder;

private:
  std::string FPrefix;
};

}  // namespace lmr::testing
