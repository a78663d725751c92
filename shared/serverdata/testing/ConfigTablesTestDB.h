#pragma once
// A configuration database of its own for each test: created from the shipped script, dropped afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <pqxx/pqxx>

#include "Debug.h"
#include "FakeProcessMetrics.h"
#include "MemorySinks.h"
#include "TestDatabase.h"

namespace lmr::testdb {

class TConfigTablesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
    FName = UniqueDatabaseName("lmr_pt_");
    CreateDatabase(FName, "");
    FConn = std::make_unique<pqxx::connection>("dbname=" + FName);
    FConn2 = std::make_unique<pqxx::connection>("dbname=" + FName);
    std::string script = ReadScript("Lmr_Database_Postgre_Config_DB_Definitions.sql");
    ASSERT_FALSE(script.empty());
    RunScript(*FConn, script);
  }

  void TearDown() override {
    FConn.reset();
    FConn2.reset();
    DropDatabase(FName, "");
    ResetDebugOutput();
  }

  // Runs SQL on the test database (test setup and checks only).
  pqxx::result Sql(const std::string& sql) { return ExecCommitted(*FConn2, sql); }
  std::string Value(const std::string& sql) { return FirstValueText(Sql(sql)); }

  // Messages logged with the given event type whose text contains the given part.
  int Logged(int eventType, const std::string& part) const {
    int n = 0;
    for (const auto& e : FLog.Entries())
      if (e.EventType == eventType && e.Message.find(part) != std::string::npos) ++n;
    return n;
  }

  std::string FName;
  std::unique_ptr<pqxx::connection> FConn, FConn2;
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
};

}  // namespace lmr::testdb
