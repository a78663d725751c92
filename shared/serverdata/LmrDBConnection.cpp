#include "LmrDBConnection.h"

#include <cstdlib>
#include <stdexcept>

namespace lmr {

namespace {
std::string QuoteConnValue(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}
}  // namespace

std::string TLmrDBConnectionParams::ToConnInfo() const {
  std::string db = Database;
  // No database: the maintenance database, unless libpq's environment names one.
  if (db.empty()) {
    const char* env = std::getenv("PGDATABASE");
    db = (env && *env) ? env : "postgres";
  }
  return "dbname=" + QuoteConnValue(db) + " user=" + QuoteConnValue(User) + " password=" + QuoteConnValue(Password) +
         " connect_timeout=10 application_name=" + QuoteConnValue("Lumarel");
}

void TLmrDBConnection::Connect() {
  Disconnect();
  FConn = std::make_unique<pqxx::connection>(FParams.ToConnInfo());
}

void TLmrDBConnection::Disconnect() {
  if (FConn) {
    try {
      FConn->disconnect();
    } catch (...) {
    }
    FConn.reset();
  }
}

bool TLmrDBConnection::Connected() const { return FConn && FConn->is_open(); }

pqxx::connection& TLmrDBConnection::Conn() {
  if (!Connected()) throw std::runtime_error("Database connection is not open");
  return *FConn;
}

}  // namespace lmr
