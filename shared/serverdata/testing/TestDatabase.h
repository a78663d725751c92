#pragma once
// Databases of a test's own on the throwaway PostgreSQL (PGHOST, PGPORT, PGUSER, PGPASSWORD):
// uniquely named, made from the shipped scripts (LMR_SQL_DIR) and dropped afterwards.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <pqxx/pqxx>

namespace lmr::testdb {

inline std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// False when no throwaway server is named; the database tests then skip.
inline bool HaveTestServer() { return !EnvText("PGHOST").empty() || !EnvText("PGPORT").empty(); }

// A shipped SQL script by file name ("" when it cannot be read).
inline std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(LMR_SQL_DIR) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// <prefix><process>_<counter>_<random>: unique across tests running in parallel.
inline std::string UniqueDatabaseName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  std::random_device rd;
  return prefix + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
}

// An empty database; admin is the connection string of the database the statement runs in.
inline void CreateDatabase(const std::string& name, const std::string& admin = "dbname=postgres") {
  pqxx::connection c(admin);
  pqxx::nontransaction tx(c);
  tx.exec("CREATE DATABASE " + tx.quote_name(name));
}

// Runs a whole script in one transaction.
inline void RunScript(pqxx::connection& c, const std::string& script) {
  pqxx::work tx(c);
  tx.exec(script);
  tx.commit();
}

// Runs SQL in its own committed transaction (test setup and checks only).
inline pqxx::result ExecCommitted(pqxx::connection& c, const std::string& sql) {
  pqxx::work tx(c);
  pqxx::result r = tx.exec(sql);
  tx.commit();
  return r;
}

// The first value a result holds, "<null>" for none or NULL.
inline std::string FirstValueText(const pqxx::result& r) {
  return (r.empty() || r[0][0].is_null()) ? std::string("<null>") : std::string(r[0][0].c_str());
}

// Drops the database with whatever is still connected to it; errors are of no interest to the test.
inline void DropDatabase(const std::string& name, const std::string& admin = "dbname=postgres") noexcept {
  if (name.empty()) return;
  try {
    pqxx::connection c(admin);
    pqxx::nontransaction tx(c);
    tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(name) + " WITH (FORCE)");
  } catch (...) {
  }
}

}  // namespace lmr::testdb
