#pragma once
// The role that SQL written by users and templates logs in as: read access to the log database's
// tables and views, no superuser, file or large-object rights, every transaction read only.
#include <string>

#include "LmrDBConnection.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

class TLmrServerJSONConfig;

// DBReaderUString of the settings.
std::string LogReaderRoleName(const TLmrServerJSONConfig& settings);
// DBReaderPString of the settings; when blank, a value derived from DBPString, so every server
// program that can open the databases can also log on as the reader.
std::string LogReaderRolePassword(const TLmrServerJSONConfig& settings);

// Creates the role when missing and sets its password and rights: it may read every table and view
// of the log database (also those created later by the service's user) and nothing else. conn: a
// read-write connection to the log database as a user who may create roles. False with the reason.
bool EnsureLogReaderRole(const TLmrServerJSONConfig& settings, pqxx::connection_base& conn, std::string& error);

// A connection to the log database logged in as the reader role, opened when first used and
// opened again after it broke.
class TLogReaderConnection {
public:
  explicit TLogReaderConnection(const TLmrServerJSONConfig& settings) : FSettings(settings), FConn(FOwnConn) {}
  // On a connection the caller holds, so that another thread can cancel it for a stop (after which
  // it is not opened again).
  TLogReaderConnection(const TLmrServerJSONConfig& settings, TLmrDBConnection& conn)
      : FSettings(settings), FConn(conn) {}
  // Throws with the reason when the role cannot log on.
  pqxx::connection& Conn();
  void Close() { FConn.Disconnect(); }

private:
  const TLmrServerJSONConfig& FSettings;
  TLmrDBConnection FOwnConn;
  TLmrDBConnection& FConn;
};

// The text a user sees when the reader role cannot log on.
constexpr const char* kReaderRoleUnavailable =
    "The read-only database role for user SQL cannot log on (it is created by LmrDBService): ";

}  // namespace lmr
