#include "ConfigServer.h"

#include <cstdio>
#include <stdexcept>

#include <pqxx/pqxx>

#include "ConfigValueConv.h"
#include "Debug.h"

namespace lmr {

using namespace configvalue;

namespace {
std::string FieldText(const pqxx::field& f) { return f.is_null() ? std::string() : std::string(f.c_str()); }
}  // namespace

TConfigServer::TConfigServer(pqxx::connection_base& conn) : FConn(conn) { LoadFromDBTable(); }

void TConfigServer::Refresh() {
  FProperties.clear();
  LoadFromDBTable();
}

bool TConfigServer::LoadFromDBTable() {
  if (!FProperties.empty()) return false;
  try {
    pqxx::read_transaction tx(FConn);
    pqxx::result r = tx.exec("SELECT * FROM config_server;");
    tx.commit();
    for (const auto& row : r) {
      TConfigServerProperty p;
      p.configsvr_id = row["configsvr_id"].as<int32_t>(0);
      p.configsvr_enabled = row["configsvr_enabled"].as<bool>(false);
      p.configsvr_prop_name = FieldText(row["configsvr_prop_name"]);
      p.configsvr_prop_value = FieldText(row["configsvr_prop_value"]);
      p.configsvr_prop_comment = FieldText(row["configsvr_prop_comment"]);
      std::string key = LowerCaseAscii(p.configsvr_prop_name);
      if (FProperties.count(key)) {
        WriteErrorOrDiagnosticEntry("ConfigServer.LoadFromDBTable Error: Duplicate entry: " + p.configsvr_prop_name,
                                    etWarning, 1);
        continue;
      }
      FProperties.emplace(std::move(key), std::move(p));
    }
    return true;
  } catch (const std::exception& e) {
    ReportException("ConfigServer.LoadFromDBTable", e);
    return false;
  }
}

const TConfigServerProperty* TConfigServer::FindProperty(const std::string& name) const {
  auto it = FProperties.find(LowerCaseAscii(name));
  return it == FProperties.end() ? nullptr : &it->second;
}

const TConfigServerProperty* TConfigServer::EnabledProperty(const std::string& name) const {
  const TConfigServerProperty* p = FindProperty(name);
  return (p && p->configsvr_enabled) ? p : nullptr;
}

std::string TConfigServer::GetPropertyAsString(const std::string& name, const std::string& def) const {
  const TConfigServerProperty* p = EnabledProperty(name);
  return p ? p->configsvr_prop_value : def;
}

int32_t TConfigServer::GetPropertyAsInteger(const std::string& name, int32_t def) const {
  const TConfigServerProperty* p = EnabledProperty(name);
  int32_t v = 0;
  return (p && TryStrToInt32(p->configsvr_prop_value, v)) ? v : def;
}

float TConfigServer::GetPropertyAsSingle(const std::string& name, float def) const {
  const TConfigServerProperty* p = EnabledProperty(name);
  float v = 0;
  return (p && TryStrToSingle(p->configsvr_prop_value, v)) ? v : def;
}

bool TConfigServer::GetPropertyAsBoolean(const std::string& name, bool def) const {
  const TConfigServerProperty* p = EnabledProperty(name);
  bool v = false;
  return (p && TryStrToBool(p->configsvr_prop_value, v)) ? v : def;
}

TDateTime TConfigServer::GetPropertyAsDate(const std::string& name, TDateTime def) const {
  const TConfigServerProperty* p = EnabledProperty(name);
  return p ? DatePropertyValue(p->configsvr_prop_value, def) : def;
}

namespace {
// false when the row is missing or its value NULL.
bool ReadServerValue(pqxx::connection_base& conn, const std::string& name, std::string& value) {
  pqxx::read_transaction tx(conn);
  pqxx::result r =
      tx.exec_params("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = $1", name);
  tx.commit();
  if (r.empty() || r[0][0].is_null()) return false;
  value = r[0][0].c_str();
  return true;
}
}  // namespace

bool TConfigServer::GetPropertyAsBooleanFromDB(const std::string& name, bool def) {
  std::string text;
  bool result = def;
  bool v = false;
  if (ReadServerValue(FConn, name, text) && TryStrToBool(text, v)) result = v;
  auto it = FProperties.find(LowerCaseAscii(name));
  if (it != FProperties.end()) it->second.configsvr_prop_value = result ? "True" : "False";
  return result;
}

TDateTime TConfigServer::GetPropertyAsDateTimeFromDB(const std::string& name, TDateTime def) {
  std::string text;
  ReadServerValue(FConn, name, text);
  return DateTimeFromText(text, def);
}

void TConfigServer::WriteValue(const std::string& name, const std::string& cachedText, const std::string& storedText) {
  auto it = FProperties.find(LowerCaseAscii(name));
  if (it == FProperties.end()) throw std::invalid_argument("Property not found: " + name);
  pqxx::work tx(FConn);
  tx.exec_params("UPDATE config_server SET configsvr_prop_value = $1 WHERE configsvr_id = $2", storedText,
                 it->second.configsvr_id);
  tx.commit();
  it->second.configsvr_prop_value = cachedText;
}

bool TConfigServer::SetPropertyAsString(const std::string& name, const std::string& value) {
  WriteValue(name, value, value);
  return true;
}

bool TConfigServer::SetPropertyAsBoolean(const std::string& name, bool value) {
  return SetPropertyAsString(name, value ? "True" : "False");
}

bool TConfigServer::SetPropertyAsInteger(const std::string& name, int32_t value) {
  return SetPropertyAsString(name, std::to_string(value));
}

bool TConfigServer::SetPropertyAsDate(const std::string& name, TDateTime value) {
  WriteValue(name, FormatDateTimeText(value), ConvDateTimeToISO8601(value));
  return true;
}

void TConfigServer::GetFormattedConsequentialCost(double userWaitTimeSeconds, std::string& symbol, float& ratePerHour,
                                                  std::string& text) const {
  symbol = GetPropertyAsString("ConsequentialCostMonetarySymbol", "");
  ratePerHour = GetPropertyAsSingle("ConsequentialCostRatePerHour", 0);
  // snprintf follows the locale's decimal separator, as the cost text should.
  char buf[64];
  snprintf(buf, sizeof(buf), "%.2f", userWaitTimeSeconds / 3600.0 * static_cast<double>(ratePerHour));
  text = symbol + buf;
}

std::string TConfigServer::GetFormattedConsequentialCostOnly(double userWaitTimeSeconds) const {
  std::string symbol, text;
  float rate = 0;
  GetFormattedConsequentialCost(userWaitTimeSeconds, symbol, rate, text);
  return text;
}

}  // namespace lmr
