#pragma once
// What the database benchmarks share: the trace off, as in a service without -DEBUG, and a log
// database of the run's own on the throwaway PostgreSQL, made from the shipped script.
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <pqxx/pqxx>

#include "Debug.h"
#include "TestDatabase.h"

namespace lmr::bench {

inline void TraceOff() {
  DebugSettings().Initialised = true;
  DebugSettings().TraceOn = false;
}

// "<prefix><pid>", made fresh from the shipped log script by Create (one an earlier run left is
// dropped first) and dropped with this object.
class TBenchLogDatabase {
public:
  TBenchLogDatabase() = default;
  TBenchLogDatabase(const TBenchLogDatabase&) = delete;
  TBenchLogDatabase& operator=(const TBenchLogDatabase&) = delete;
  ~TBenchLogDatabase() { testdb::DropDatabase(FName); }

  // Throws when the script cannot be read or the database cannot be made.
  void Create(const std::string& prefix) {
    const std::string script = testdb::ReadScript("Lmr_Database_Postgre_Log_DB_Definitions.sql");
    if (script.empty()) throw std::runtime_error("Lmr_Database_Postgre_Log_DB_Definitions.sql not found");
    FName = prefix + std::to_string(::getpid());
    testdb::DropDatabase(FName);
    testdb::CreateDatabase(FName);
    pqxx::connection c("dbname=" + FName);
    testdb::RunScript(c, script);
  }
  const std::string& Name() const { return FName; }

private:
  std::string FName;
};

}  // namespace lmr::bench
