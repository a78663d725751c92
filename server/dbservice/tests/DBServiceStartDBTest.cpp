#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pqxx/pqxx>
#include <random>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeProcessTable.h"
#include "FakeSecretProtector.h"
#include "FakeSystemInfo.h"
#include "FakeVersionInfo.h"
#include "LmrDBServiceSvc.h"
#include "MemorySinks.h"

using namespace lmr;
namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class DBServiceStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (Env("PGPORT").empty()) GTEST_SKIP() << "needs the throwaway PostgreSQL (PGHOST/PGPORT)";
    TDebugEnvironment env;
    env.DebugSink = &FSink;
    env.EventLogSink = &FEventLog;
    SetDebugEnvironment(env);
    std::random_device rd;
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000);
    FConfigDB = "lmrcfg_svc_" + tag;
    FLogDB = "lmrlog_svc_" + tag;
    FRoot = fs::temp_directory_path() / ("lmr_dbsvc_" + tag);
    FProgram = FRoot / "bin";
    fs::create_directories(FProgram);
    for (const auto& entry : fs::directory_iterator(LMR_SQL_DIR))
      if (entry.path().extension() == ".sql") fs::copy_file(entry.path(), FProgram / entry.path().filename());
    std::ofstream(FProgram / "ServerConfig.json")
        << R"({"ConfigDBName":")" << FConfigDB << R"(","LogDBName":")" << FLogDB << R"(","DBUString":")"
        << Env("PGUSER") << R"(","DBPString":")" << Env("PGPASSWORD") << R"("})";
    FOldAppData = Env("LMR_COMMON_APPDATA");
    ::setenv("LMR_COMMON_APPDATA", (FRoot / "appdata").c_str(), 1);
  }
  void TearDown() override {
    if (FConfigDB.empty()) return;
    FService.reset();
    if (FOldAppData.empty())
      ::unsetenv("LMR_COMMON_APPDATA");
    else
      ::setenv("LMR_COMMON_APPDATA", FOldAppData.c_str(), 1);
    try {
      pqxx::connection admin("dbname=postgres");
      pqxx::nontransaction tx(admin);
      for (const auto& db : {FConfigDB, FLogDB}) tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(db) + " WITH (FORCE)");
    } catch (...) {
    }
    std::error_code ec;
    fs::remove_all(FRoot, ec);
    ResetDebugOutput();
  }

  bool StartService() {
    FService = std::make_unique<TLmrDBServiceSvc>(
        TDBServicePlatform{FClock, FProt, FSystemInfo, FVersions, FProcesses}, FProgram.string());
    bool started = false;
    FService->Start(started);
    return started && FService->tmrStartUpTimer() && FService->StartUpDone();
  }
  void Sql(const std::string& db, const std::string& sql) {
    pqxx::connection c("dbname=" + db);
    pqxx::work tx(c);
    tx.exec(sql);
    tx.commit();
  }
  bool DatabaseExists(const std::string& name) {
    pqxx::connection c("dbname=postgres");
    pqxx::nontransaction tx(c);
    return !tx.exec_params("SELECT 1 FROM pg_database WHERE datname = $1", name).empty();
  }

  std::string FConfigDB, FLogDB, FOldAppData;
  fs::path FRoot, FProgram;
  platform::testing::TFakeClock FClock;
  platform::testing::TFakeSecretProtector FProt;
  platform::testing::TFakeSystemInfo FSystemInfo;
  platform::testing::TFakeVersionInfo FVersions;
  platform::testing::TFakeProcessTable FProcesses;
  platform::testing::TMemoryDebugSink FSink;
  platform::testing::TMemoryEventLogSink FEventLog;
  std::unique_ptr<TLmrDBServiceSvc> FService;
};

TEST_F(DBServiceStartTest, MissingDatabasesAreCreatedAndStartUpGoesOn) {
  ASSERT_FALSE(DatabaseExists(FConfigDB));
  ASSERT_TRUE(StartService());
  EXPECT_TRUE(DatabaseExists(FConfigDB));
  EXPECT_TRUE(DatabaseExists(FLogDB));
  EXPECT_TRUE(FSink.Contains("TLmrDBServiceSvc.OpenAndCreateLmrDatabases Error: Unable to open database Lmr databases. "
                             "| Trying to create them.|"));
  EXPECT_EQ(FService->StagingFolder(), (FRoot / "appdata/Lumarel/LmrData").string());
  EXPECT_EQ(FService->EventRetentionDays(), 90);
  EXPECT_EQ(FService->SummaryRetentionDays(), 365);
  // A second start finds them.
  FService->ServiceStop();
  FSink.Clear();
  ASSERT_TRUE(StartService());
  EXPECT_FALSE(FSink.Contains("Trying to create them."));
}

TEST_F(DBServiceStartTest, RetentionPeriodsHaveTheirMinimumsAndStagingFolderIsCreated) {
  ASSERT_TRUE(StartService());
  FService->ServiceStop();
  struct TCase {
    int Events, Summaries, WantEvents, WantSummaries;
  };
  const std::string staging = (FRoot / "staging" / "in").string();
  Sql(FConfigDB, "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '" + staging +
                     "' WHERE configsvr_prop_name = 'WebServiceStagingFileFolder'");
  for (const TCase& c : {TCase{30, 100, 90, 365}, TCase{400, 800, 400, 800}}) {
    Sql(FConfigDB, "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '" +
                       std::to_string(c.Events) + "' WHERE configsvr_prop_name = 'DBServiceDEXEventLogRetentionPeriod'");
    Sql(FConfigDB, "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '" +
                       std::to_string(c.Summaries) +
                       "' WHERE configsvr_prop_name = 'DBServiceDEXSummariesRetentionPeriod'");
    ASSERT_TRUE(StartService());
    EXPECT_EQ(FService->EventRetentionDays(), c.WantEvents);
    EXPECT_EQ(FService->SummaryRetentionDays(), c.WantSummaries);
    EXPECT_EQ(FService->StagingFolder(), staging);
    EXPECT_TRUE(fs::is_directory(staging));
    FService->ServiceStop();
  }
}

TEST_F(DBServiceStartTest, CrashReportIsLoggedAndDeletedAtPassSix) {
  ASSERT_TRUE(StartService());
  const fs::path report = FProgram / "Lmrdbservicebugreport.txt";
  std::ofstream(report) << "Signal 11\r\nframe 1";
  for (int pass = 1; pass <= 5; ++pass) FService->Loop().MaintenanceRoutines();
  EXPECT_TRUE(fs::exists(report));
  FService->Loop().MaintenanceRoutines();
  EXPECT_FALSE(fs::exists(report));
  bool logged = false;
  for (const auto& e : FEventLog.Entries())
    logged |= e.EventType == etError && e.Message.find("madExcept caught Error: |Signal 11|frame 1") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_NE(FService->Loop().Worker(TDBServiceTask::CheckLmrEventsFolder), nullptr);
}

}  // namespace
