#pragma once
// A configuration database of its own for each test: created from the shipped script, dropped afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include <pqxx/pqxx>

#include "Debug.h"
#include "FakeProcessMetrics.h"
#include "MemorySinks.h"

namespace lmr::testdb {

inline std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(LMR_SQL_DIR) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TConfigTablesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
    static std::atomic<int> counter{0};
    std::random_device rd;
    FName = "lmr_pt_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
    {
      pqxx::connection admin("");
      pqxx::nontransaction tx(admin);
      tx.exec("CREATE DATABASE " + tx.quote_name(FName));
    }
    FConn = std::make_unique<pqxx::connection>("dbname=" + FName);
    FConn2 = std::make_unique<pqxx::connection>("dbname=" + FName);
    std::string script = ReadScript("Lmr_Database_Postgre_Config_DB_Definitions.sql");
    ASSERT_FALSE(script.empty());
    pqxx::work tx(*FConn);
    tx.exec(script);
    tx.commit();
  }

  void TearDown() override {
    FConn.reset();
    FConn2.reset();
    try {
      pqxx::connection admin("");
      pqxx::nontransaction tx(admin);
      tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(FName) + " WITH (FORCE)");
    } catch (...) {
    }
    ResetDebugOutput();
  }

  // Runs SQL on the test database (test setup and checks only).
  pqxx::result Sql(const std::string& sql) {
    pqxx::work tx(*FConn2);
    pqxx::result r = tx.exec(sql);
    tx.commit();
    return r;
  }
  std::string Value(const std::string& sql) {
    pqxx::result r = Sql(sql);
    return (r.empty() || r[0][0].is_null()) ? std::string("<null>") : std::string(r[0][0].c_str());
  }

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
