#pragma once
// A log database of its own for each test, created from the shipped script and dropped afterwards,
// with a handler over a read-only and a read-write connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pqxx/pqxx>

#include "LmrDBConnection.h"
#include "LmrLogDatabaseHandler.h"
#include "ServerDBTest.h"

namespace lmr::testdb {

using TColumns = std::vector<std::pair<std::string, std::string>>;

class TLogDBTest : public TDBTest {
protected:
  void SetUp() override {
    TDBTest::SetUp();
    if (IsSkipped()) return;
    FName = UniqueDatabaseName("lmr_log_");
    CreateDatabase(FName);
    FCheck = std::make_unique<pqxx::connection>("dbname=" + FName);
    std::string script = ReadScript("Lmr_Database_Postgre_Log_DB_Definitions.sql");
    ASSERT_FALSE(script.empty());
    RunScript(*FCheck, script);
    TLmrDBConnectionParams p{FName, EnvText("PGUSER"), EnvText("PGPASSWORD")};
    FRO.SetParams(p);
    FRW.SetParams(p);
    FRO.Connect();
    FRW.Connect();
    FHandler = std::make_unique<TLmrLogDatabaseHandler>(FRO, FRW);
  }

  void TearDown() override {
    FHandler.reset();
    FRO.Disconnect();
    FRW.Disconnect();
    FCheck.reset();
    DropDatabase(FName);
    TDBTest::TearDown();
  }

  // Test setup and checks only.
  pqxx::result Sql(const std::string& sql) { return ExecCommitted(*FCheck, sql); }
  std::string Value(const std::string& sql) { return FirstValueText(Sql(sql)); }
  int64_t Count(const std::string& table) { return std::stoll(Value("SELECT count(*) FROM " + table)); }

  // Inserts one row; values are passed as parameters.
  int64_t Insert(const std::string& table, const TColumns& cols, const std::string& idColumn = "") {
    std::string names, marks;
    std::vector<std::string> values;
    for (size_t i = 0; i < cols.size(); ++i) {
      names += (i ? ", " : "") + cols[i].first;
      marks += (i ? ", $" : "$") + std::to_string(i + 1);
      values.push_back(cols[i].second);
    }
    std::string sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
    if (!idColumn.empty()) sql += " RETURNING " + idColumn;
    pqxx::work tx(*FCheck);
    pqxx::result r = tx.exec_params(sql, pqxx::prepare::make_dynamic_params(values));
    tx.commit();
    return idColumn.empty() ? 0 : r[0][0].as<int64_t>();
  }
  int64_t InsertEvent(const TColumns& cols) { return Insert("log_dex_events", cols, "lfue_id"); }

  std::string FName;
  std::unique_ptr<pqxx::connection> FCheck;
  TLmrDBConnection FRO, FRW;
  std::unique_ptr<TLmrLogDatabaseHandler> FHandler;
};

}  // namespace lmr::testdb
