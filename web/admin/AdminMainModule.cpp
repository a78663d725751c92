#include "AdminMainModule.h"

#include <pqxx/pqxx>

#include "Debug.h"
#include "LmrLib.h"
#include "LmrServerJSONConfig.h"
#include "MainModule.h"

namespace lmr {

using nlohmann::json;

namespace {

struct TTableNames {
  const char* Table;
  const char* Prefix;  // column prefix
  const char* Id;
};

TTableNames Names(TPropertyTable t) {
  return t == TPropertyTable::Endpoint ? TTableNames{"config_endpoint", "configep_", "configep_id"}
                                       : TTableNames{"config_server", "configsvr_", "configsvr_id"};
}

std::string GetProperty(TUniMainModule& m, TPropertyTable t, const std::string& name) {
  const TTableNames n = Names(t);
  pqxx::read_transaction tx(m.LmrConfigDBConnRO.Conn());
  const pqxx::result r = tx.exec_params(std::string("SELECT ") + n.Prefix + "enabled, " + n.Prefix +
                                            "prop_value FROM " + n.Table + " WHERE lower(" + n.Prefix +
                                            "prop_name) = lower($1) ORDER BY " + n.Id + " LIMIT 1",
                                        name);
  if (r.empty() || r[0][0].is_null() || !r[0][0].as<bool>() || r[0][1].is_null()) return "";
  return r[0][1].c_str();
}

bool SetProperty(TUniMainModule& m, TPropertyTable t, const std::string& name, const std::string& value,
                 std::string& error, const char* routine) {
  const TTableNames n = Names(t);
  error.clear();
  try {
    pqxx::work tx(m.LmrConfigDBConnRW.Conn());
    tx.exec_params(std::string("UPDATE ") + n.Table + " SET " + n.Prefix + "prop_value = $1 WHERE " + n.Prefix +
                       "prop_name = $2",
                   value, name);
    tx.commit();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    // No log line carries a secret.
    const std::string shown = text::ContainsText(name, "Password") ? std::string("********") : value;
    ReportException(std::string(routine) + ": " + name + "=" + shown + " ", e);
    return false;
  }
}

std::string Section(TUniMainModule& m, TPropertyTable t, const std::string& where, const std::string& key) {
  const TTableNames n = Names(t);
  pqxx::read_transaction tx(m.LmrConfigDBConnRO.Conn());
  const pqxx::result r = tx.exec_params(std::string("SELECT ") + n.Prefix + "prop_section FROM " + n.Table +
                                            " WHERE " + where + " ORDER BY " + n.Id + " LIMIT 1",
                                        key);
  return (r.empty() || r[0][0].is_null()) ? std::string() : std::string(r[0][0].c_str());
}

json SetRoute(TWebContext& c, TPropertyTable t, const char* routine) {
  if (!c.Body.is_object() || !c.Body.contains("name") || !c.Body["name"].is_string() ||
      (c.Body.contains("value") && !c.Body["value"].is_string()))
    throw TWebError(400, "Invalid JSON");
  const std::string name = c.Body["name"];
  const std::string value = c.Body.value("value", "");
  if (name.empty()) throw TWebError(400, "Property name missing");
  RequirePropertySectionAccess(c, ConfigPropertySection(c.Module(), t, name));
  std::string error;
  const bool ok = SetProperty(c.Module(), t, name, value, error, routine);
  return json{{"ok", ok}, {"message", error}};
}

}  // namespace

std::string ConfigEndpointSQLForUser(const std::string& user) {
  if (user == "super") return "select * from config_endpoint order by configep_prop_section, configep_prop_name ";
  return "select * from config_endpoint where configep_prop_section <> 'Infrastructure' order by "
         "configep_prop_section, configep_prop_name ";
}

std::string ConfigServerSQLForUser(const std::string& user) {
  if (user == "super") return "select * from config_server order by configsvr_prop_section, configsvr_prop_name ";
  return "select * from config_server where configsvr_prop_section <> 'Infrastructure' order by "
         "configsvr_prop_section, configsvr_prop_name ";
}

bool IsSuperUser(const TWebContext& c) { return c.Session && c.Session->Module().FLogonUsername == "super"; }

void RequireSuper(const TWebContext& c) {
  if (!IsSuperUser(c)) throw TWebError(403, "Forbidden");
}

void RequirePropertySectionAccess(const TWebContext& c, const std::string& section) {
  if (text::SameText(text::Trim(section), kInfrastructureSection) && !IsSuperUser(c)) throw TWebError(403, "Forbidden");
}

std::string ConfigPropertySection(TUniMainModule& m, TPropertyTable table, const std::string& name) {
  const TTableNames n = Names(table);
  return Section(m, table, std::string("lower(") + n.Prefix + "prop_name) = lower($1)", name);
}

std::string ConfigPropertySectionById(TUniMainModule& m, TPropertyTable table, int64_t id) {
  const TTableNames n = Names(table);
  return Section(m, table, std::string(n.Id) + " = $1::bigint", std::to_string(id));
}

std::string GetConfigEndPointProperty(TUniMainModule& m, const std::string& name) {
  return GetProperty(m, TPropertyTable::Endpoint, name);
}

std::string GetConfigServerProperty(TUniMainModule& m, const std::string& name) {
  return GetProperty(m, TPropertyTable::Server, name);
}

bool SetConfigEndPointProperty(TUniMainModule& m, const std::string& name, const std::string& value,
                               std::string& error) {
  return SetProperty(m, TPropertyTable::Endpoint, name, value, error, "SetConfigEndPointProperty");
}

bool SetConfigServerProperty(TUniMainModule& m, const std::string& name, const std::string& value,
                             std::string& error) {
  return SetProperty(m, TPropertyTable::Server, name, value, error, "SetConfigServerProperty");
}

pqxx::result QueryDEXEventView(TUniMainModule& m) {
  pqxx::read_transaction tx(m.LmrLogDBConnRO.Conn());
  pqxx::result r = tx.exec(kSQLDEXEventView);
  tx.commit();
  return r;
}

void RegisterAdminModuleRoutes(TUniServerModule& server) {
  server.AddPost("/api/admin/SetConfigEndPointProperty", [](TWebContext& c) {
    return SetRoute(c, TPropertyTable::Endpoint, "SetConfigEndPointProperty");
  });
  server.AddPost("/api/admin/SetConfigServerProperty", [](TWebContext& c) {
    return SetRoute(c, TPropertyTable::Server, "SetConfigServerProperty");
  });
  server.AddGet(std::string("/api/page/") + kSetupPageId, [](TWebContext& c) -> json {
    const TLmrServerJSONConfig* settings = c.Module().FLmrServerJSONConfig.get();
    return json{{"caption", kSetupPageCaption},
                {"sslCertFile", settings ? settings->FSSLCertFilePath : ""},
                {"sslKeyFile", settings ? settings->FSSLKeyFilePath : ""}};
  }, TRouteAccess::Super);
}

}  // namespace lmr
