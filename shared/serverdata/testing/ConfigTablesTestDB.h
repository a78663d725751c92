#pragma once
// A configuration database of its own for each test: created from the shipped script, dropped afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <pqxx/pqxx>

#include "ServerDBTest.h"

namespace lmr::testdb {

class TConfigTablesTest : public TDBTest {
protected:
  void SetUp() override {
    TDBTest::SetUp();
    if (IsSkipped()) return;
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
    TDBTest::TearDown();
  }

  // Runs SQL on the test database (test setup and checks only).
  pqxx::result Sql(const std::string& sql) { return ExecCommitted(*FConn2, sql); }
  std::string Value(const std::string& sql) { return FirstValueText(Sql(sql)); }

  std::string FName;
  std::unique_ptr<pqxx::connection> FConn, FConn2;
};

}  // namespace lmr::testdb
