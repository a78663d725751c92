#include "LmrDBConnection.h"

#include <cstdlib>
#include <pqxx/except>
#include <stdexcept>

#include "Debug.h"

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
  auto conn = std::make_unique<pqxx::connection>(FParams.ToConnInfo());
  std::lock_guard<std::mutex> lock(FCancelLock);
  FConn = std::move(conn);
  FStopping = false;
}

void TLmrDBConnection::Disconnect() {
  std::unique_ptr<pqxx::connection> old;
  {
    std::lock_guard<std::mutex> lock(FCancelLock);
    old = std::move(FConn);
  }
  if (old) {
    try {
      old->disconnect();
    } catch (...) {
      TraceCaughtException("TLmrDBConnection.Disconnect");
    }
  }
}

bool TLmrDBConnection::Connected() const { return FConn && FConn->is_open(); }

pqxx::connection& TLmrDBConnection::Conn() {
  if (FStopping) throw pqxx::broken_connection("The database connection is closing: the service is stopping");
  if (!Connected()) throw pqxx::broken_connection("Database connection is not open");
  return *FConn;
}

void TLmrDBConnection::CancelQuery() {
  std::lock_guard<std::mutex> lock(FCancelLock);
  if (!FConn) return;
  try {
    FConn->cancel_query();
  } catch (...) {
    TraceCaughtException("TLmrDBConnection.CancelQuery");
  }
}

}  // namespace lmr
