#pragma once
// A log and a configuration database of their own for each worker test, a fixed clock at UTC and
// the server properties loaded from the configuration database.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ConfigServer.h"
#include "FakeClock.h"
#include "FakeTimeZone.h"
#include "LogDBTestDB.h"
#include "TimeZone.h"

namespace lmr::testdb {

// UTC without daylight saving.

// The staging folder as the intake leaves it: files named by the time they were started.
class TStagingFolder {
public:
  explicit TStagingFolder(const std::string& name)
      : FPath(std::filesystem::temp_directory_path() / (name + "_staging")) {
    std::filesystem::create_directories(FPath);
  }
  ~TStagingFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  std::string Add(const std::string& stamp, const std::string& suffix = "") {
    const auto path = FPath / ("LmrEventsStagingFile.csv_" + stamp + suffix);
    std::ofstream(path) << "INSERT INTO log_dex_events";
    return path.string();
  }
  std::string Path() const { return FPath.string(); }

private:
  std::filesystem::path FPath;
};

class TWorkerDBTest : public TLogDBTest {
protected:
  void SetUp() override {
    TLogDBTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetDateConvSources(&FClock, &FZone);
    FCfgName = FName + "_cfg";
    CreateDatabase(FCfgName);
    FConfig = std::make_unique<pqxx::connection>("dbname=" + FCfgName);
    FConfigCheck = std::make_unique<pqxx::connection>("dbname=" + FCfgName);
    std::string script = ReadScript("Lmr_Database_Postgre_Config_DB_Definitions.sql");
    ASSERT_FALSE(script.empty());
    RunScript(*FConfigCheck, script);
    FProps = std::make_unique<TConfigServer>(*FConfig);
  }

  void TearDown() override {
    SetDateConvSources(nullptr, nullptr);
    FProps.reset();
    FConfig.reset();
    FConfigCheck.reset();
    DropDatabase(FCfgName);
    TLogDBTest::TearDown();
  }

  // Configuration database: test setup and checks only.
  pqxx::result CfgSql(const std::string& sql) { return testdb::ExecCommitted(*FConfigCheck, sql); }
  std::string CfgValue(const std::string& sql) { return testdb::FirstValueText(CfgSql(sql)); }
  void SetNow(int y, int mo, int d, int h, int mi = 0, int s = 0) {
    FClock.Set(DateTimeToEpochMilli(EncodeDateTime(y, mo, d, h, mi, s)));
  }
  void SetSettleSeconds(int seconds) {
    CfgSql("UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '" + std::to_string(seconds) +
           "' WHERE configsvr_prop_name = 'DBServicePeriodSettleTime'");
    FProps->Refresh();
  }

  platform::testing::TFakeClock FClock;
  platform::testing::TFakeTimeZone FZone;
  std::string FCfgName;
  std::unique_ptr<pqxx::connection> FConfig, FConfigCheck;
  std::unique_ptr<TConfigServer> FProps;
};

}  // namespace lmr::testdb
