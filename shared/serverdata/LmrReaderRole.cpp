#include "LmrReaderRole.h"

#include <chrono>
#include <pqxx/pqxx>
#include <stdexcept>
#include <thread>

#include "LmrLib.h"
#include "LmrServerJSONConfig.h"

namespace lmr {

std::string LogReaderRoleName(const TLmrServerJSONConfig& settings) {
  return settings.FDBReaderUString.empty() ? std::string(TServerConfigDefaults::DBReaderUString)
                                           : settings.FDBReaderUString;
}

std::string LogReaderRolePassword(const TLmrServerJSONConfig& settings) {
  if (!settings.FDBReaderPString.empty()) return settings.FDBReaderPString;
  return GetSHA256Hash("LmrLogReader\n" + LogReaderRoleName(settings) + "\n" + settings.FDBPString);
}

namespace {

// Large-object functions a role without rights could still call (lo_import and lo_export already
// need a superuser); the services themselves use none of them.
constexpr const char* kLargeObjectWriters =
    "lo_create(oid), lo_creat(integer), lo_from_bytea(oid, bytea), lo_put(oid, bigint, bytea), "
    "lowrite(integer, bytea), lo_unlink(oid), lo_truncate(integer, integer), lo_truncate64(integer, bigint)";

// Role catalogue changes of several installations on one server may meet; such a statement is
// simply made again.
void ExecRetrying(pqxx::connection_base& conn, const std::string& sql) {
  for (int attempt = 1;; ++attempt) {
    try {
      pqxx::nontransaction tx(conn);
      tx.exec(sql);
      return;
    } catch (const pqxx::sql_error& e) {
      const std::string state = e.sqlstate();
      const bool race = state == "XX000" || state == "40001" || state == "23505" || state == "40P01";
      if (!race || attempt >= 5) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    }
  }
}

}  // namespace

bool EnsureLogReaderRole(const TLmrServerJSONConfig& settings, pqxx::connection_base& conn, std::string& error) {
  error.clear();
  try {
    const std::string role = LogReaderRoleName(settings);
    if (role == settings.FDBUString) throw std::runtime_error("the reader role must differ from DBUString");
    std::string quotedRole, quotedDb, password, member;
    bool exists = false, superuser = false;
    {
      pqxx::nontransaction tx(conn);
      quotedRole = tx.quote_name(role);
      quotedDb = tx.quote_name(settings.FLogDBName);
      password = tx.quote(LogReaderRolePassword(settings));
      exists = !tx.exec_params("SELECT 1 FROM pg_roles WHERE rolname = $1", role).empty();
      superuser = tx.exec("SELECT rolsuper FROM pg_roles WHERE rolname = current_user")[0][0].as<bool>(false);
    }
    const std::string attributes = " LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS NOINHERIT";
    if (!exists) {
      try {
        ExecRetrying(conn, "CREATE ROLE " + quotedRole + attributes);
      } catch (const pqxx::sql_error& e) {
        if (std::string(e.sqlstate()) != "42710") throw;  // made meanwhile by another service
      }
    }
    ExecRetrying(conn, "ALTER ROLE " + quotedRole + attributes + " PASSWORD " + password);
    // No inherited powers either: the role is a member of no other role.
    {
      pqxx::nontransaction tx(conn);
      pqxx::result r = tx.exec_params(
          "SELECT g.rolname FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
          "JOIN pg_roles u ON u.oid = m.member WHERE u.rolname = $1",
          role);
      for (const auto& row : r) ExecRetrying(conn, "REVOKE " + tx.quote_name(row[0].c_str()) + " FROM " + quotedRole);
    }
    ExecRetrying(conn, "GRANT CONNECT ON DATABASE " + quotedDb + " TO " + quotedRole);
    ExecRetrying(conn, "GRANT USAGE ON SCHEMA public TO " + quotedRole);
    ExecRetrying(conn, "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + quotedRole);
    ExecRetrying(conn, "ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT ON TABLES TO " + quotedRole);
    if (superuser) ExecRetrying(conn, std::string("REVOKE EXECUTE ON FUNCTION ") + kLargeObjectWriters + " FROM PUBLIC");
    return true;
  } catch (const std::exception& e) {
    error = std::string("EnsureLogReaderRole Error: ") + e.what();
    return false;
  }
}

pqxx::connection& TLogReaderConnection::Conn() {
  if (!FConn.Connected() && !FConn.Stopping()) {
    TLmrDBConnectionParams p;
    p.Database = FSettings.FLogDBName;
    p.User = LogReaderRoleName(FSettings);
    p.Password = LogReaderRolePassword(FSettings);
    FConn.SetParams(p);
    try {
      FConn.Connect();
      pqxx::nontransaction tx(FConn.Conn());
      tx.exec("SET default_transaction_read_only = on");
    } catch (const std::exception& e) {
      FConn.Disconnect();
      throw std::runtime_error(std::string(kReaderRoleUnavailable) + e.what());
    }
  }
  return FConn.Conn();
}

}  // namespace lmr
