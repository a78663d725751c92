#pragma once
// One PostgreSQL connection that can be closed and opened again with new parameters.
#include <memory>
#include <pqxx/connection>
#include <string>

namespace lmr {

// Parameters of a connection; host and port come from libpq's environment (PGHOST, PGPORT).
struct TLmrDBConnectionParams {
  std::string Database;  // empty: the server's default database
  std::string User;
  std::string Password;
  std::string ToConnInfo() const;
};

class TLmrDBConnection {
public:
  TLmrDBConnection() = default;
  TLmrDBConnection(const TLmrDBConnection&) = delete;
  TLmrDBConnection& operator=(const TLmrDBConnection&) = delete;

  void SetParams(const TLmrDBConnectionParams& params) { FParams = params; }
  const TLmrDBConnectionParams& Params() const { return FParams; }
  // Throws the libpq error when the connection fails.
  void Connect();
  void Disconnect();
  bool Connected() const;
  // The open connection; throws when not connected.
  pqxx::connection& Conn();

private:
  TLmrDBConnectionParams FParams;
  std::unique_ptr<pqxx::connection> FConn;
};

}  // namespace lmr
