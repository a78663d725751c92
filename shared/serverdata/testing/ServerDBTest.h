#pragma once
// What the database tests set up alike: a skip without the throwaway server, the trace and event
// log kept in memory, a configuration and a log database named after one unique tag, and
// environment variables set for the test alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include <pqxx/pqxx>

#include "Debug.h"
#include "FakeProcessMetrics.h"
#include "LmrServerJSONConfig.h"
#include "MemorySinks.h"
#include "TestDatabase.h"

namespace lmr::testdb {

// Sets an environment variable until destroyed; then the old value (or none) is back.
class TScopedEnv {
public:
  TScopedEnv(const char* name, const std::string& value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (FOld)
      ::setenv(FName.c_str(), FOld->c_str(), 1);
    else
      ::unsetenv(FName.c_str());
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  std::string FName;
  std::optional<std::string> FOld;
};

// A database made from a shipped script.
inline void CreateDatabaseFromScript(const std::string& name, const std::string& script) {
  const std::string text = ReadScript(script);
  if (text.empty()) throw std::runtime_error("cannot read " + script);
  CreateDatabase(name);
  pqxx::connection c("dbname=" + name);
  RunScript(c, text);
}

// SQL in its own committed transaction on the named database (test setup and checks only).
inline pqxx::result ExecIn(const std::string& db, const std::string& sql) {
  pqxx::connection c("dbname=" + db);
  return ExecCommitted(c, sql);
}

// A configuration and a log database named "<configPrefix><Tag>" and "<logPrefix><Tag>" with one
// unique tag (for the test's folders too); made by Create (or by the program under test), removed by Drop.
struct TServerDatabases {
  std::string Config, Log, Tag;

  void Name(const std::string& configPrefix, const std::string& logPrefix) {
    Tag = UniqueDatabaseName("");
    Config = configPrefix + Tag;
    Log = logPrefix + Tag;
  }
  void Create() const {
    CreateDatabaseFromScript(Config, "Lmr_Database_Postgre_Config_DB_Definitions.sql");
    CreateDatabaseFromScript(Log, "Lmr_Database_Postgre_Log_DB_Definitions.sql");
  }
  // The ServerConfig.json that names both, with the throwaway server's login; extra members
  // (",\"Name\":value...") are appended.
  std::string ServerConfig(const std::string& extra = "") const {
    return R"({"ConfigDBName":")" + Config + R"(","LogDBName":")" + Log + R"(","DBUString":")" + EnvText("PGUSER") +
           R"(","DBPString":")" + EnvText("PGPASSWORD") + "\"" + extra + "}";
  }
  // Settings that name both, with the throwaway server's login.
  void Into(TLmrServerJSONConfig& settings) const {
    settings.FConfigDBName = Config;
    settings.FLogDBName = Log;
    settings.FDBUString = EnvText("PGUSER");
    settings.FDBPString = EnvText("PGPASSWORD");
  }
  void Drop() const noexcept {
    DropDatabase(Config);
    DropDatabase(Log);
  }
};

// A database test: skipped without the throwaway server; the trace and the event log go to memory.
class TDBTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HaveTestServer()) GTEST_SKIP() << "needs the throwaway PostgreSQL (PGHOST/PGPORT)";
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
  }
  void TearDown() override { ResetDebugOutput(); }

  // Event-log entries of the type whose text contains the part.
  int Logged(int eventType, const std::string& part) const {
    int n = 0;
    for (const auto& e : FLog.Entries())
      if (e.EventType == eventType && e.Message.find(part) != std::string::npos) ++n;
    return n;
  }
  // Trace lines that contain the part.
  int Traced(const std::string& part) const {
    int n = 0;
    for (const auto& l : FDebug.Lines())
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }

  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
};

}  // namespace lmr::testdb
