#pragma once
// A configuration and a log database of their own for each test, and a program folder whose
// ServerConfig.json names them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <pqxx/pqxx>
#include <string>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeProcessMetrics.h"
#include "FakeSecretProtector.h"
#include "LmrReaderRole.h"
#include "LmrServerJSONConfig.h"
#include "MemorySinks.h"
#include "TestCertificate.h"
#include "TestDatabase.h"

namespace lmr::webtest {

inline std::string Env(const char* name) { return testdb::EnvText(name); }

class TWorkbenchDBTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testdb::HaveTestServer())
      GTEST_SKIP() << "needs the throwaway PostgreSQL (PGHOST/PGPORT)";
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
    const std::string stem = testdb::UniqueDatabaseName("lmr_wb_");
    FConfigDB = stem + "_c";
    FLogDB = stem + "_l";
    CreateDB(FConfigDB, "Lmr_Database_Postgre_Config_DB_Definitions.sql");
    CreateDB(FLogDB, "Lmr_Database_Postgre_Log_DB_Definitions.sql");
    FDir = platform::testing::MakeTempFolder("lmr-wb") + "/";
    // Data folders of the test's own: the machine's are never read or written.
    ::setenv("LMR_COMMON_APPDATA", (FDir + "appdata").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FDir + "userdata").c_str(), 1);
    std::ofstream(FDir + "ServerConfig.json")
        << R"({"ConfigDBName":")" << FConfigDB << R"(","LogDBName":")" << FLogDB << R"(","DBUString":")"
        << (Env("PGUSER").empty() ? "postgres" : Env("PGUSER")) << R"(","DBPString":")" << Env("PGPASSWORD")
        << R"(","InitialAdminPassword":"adm-first","InitialSuperPassword":"sup-first"})";
  }

  void TearDown() override {
    if (FDir.empty()) return;
    platform::testing::RemoveFolder(FDir);
    for (const auto& name : {FConfigDB, FLogDB}) testdb::DropDatabase(name);
    ResetDebugOutput();
  }

  void CreateDB(const std::string& name, const std::string& script) {
    testdb::CreateDatabase(name);
    const std::string text = testdb::ReadScript(script);
    ASSERT_FALSE(text.empty()) << script;
    pqxx::connection c("dbname=" + name);
    testdb::RunScript(c, text);
  }

  // Runs SQL on the configuration database (setup and checks only).
  std::string ConfigValue(const std::string& sql) {
    pqxx::connection c("dbname=" + FConfigDB);
    pqxx::work tx(c);
    pqxx::result r = tx.exec(sql);
    tx.commit();
    return (r.empty() || r[0][0].is_null()) ? std::string("<null>") : std::string(r[0][0].c_str());
  }

  // The role that user SQL logs in as, set up as LmrDBService sets it up.
  void CreateReaderRole() {
    TLmrServerJSONConfig settings(FProtector);
    settings.FLogDBName = FLogDB;
    settings.FDBUString = Env("PGUSER").empty() ? "postgres" : Env("PGUSER");
    settings.FDBPString = Env("PGPASSWORD");
    pqxx::connection c("dbname=" + FLogDB);
    std::string error;
    ASSERT_TRUE(EnsureLogReaderRole(settings, c, error)) << error;
  }

  int Logged(int eventType, const std::string& part) const {
    int n = 0;
    for (const auto& e : FLog.Entries())
      if (e.EventType == eventType && e.Message.find(part) != std::string::npos) ++n;
    return n;
  }

  std::string FConfigDB, FLogDB, FDir;
  platform::testing::TFakeClock FClock;
  platform::testing::TFakeSecretProtector FProtector;
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
};

}  // namespace lmr::webtest
