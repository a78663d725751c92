#include "ConfigEndpoint.h"

#include <pqxx/pqxx>

#include "ConfigValueConv.h"
#include "Debug.h"
#include "LmrJSONBuilder.h"
#include "LmrLib.h"

namespace lmr {

using namespace configvalue;

namespace {

std::string FieldText(const pqxx::field& f) { return f.is_null() ? std::string() : std::string(f.c_str()); }

}  // namespace

TConfigEndpoint::TConfigEndpoint(pqxx::connection_base& conn) : FConn(conn) { LoadEndpointConfigFromDBTable(); }

void TConfigEndpoint::LoadEndpointConfigFromDBTable() {
  try {
    pqxx::read_transaction tx(FConn);
    pqxx::result r = tx.exec("SELECT * FROM config_endpoint;");
    tx.commit();
    for (const auto& row : r) {
      TConfigEndpointProperty p;
      p.configep_id = row["configep_id"].as<int32_t>(0);
      p.configep_enabled = row["configep_enabled"].as<bool>(false);
      p.configep_prop_section = FieldText(row["configep_prop_section"]);
      p.configep_prop_name = FieldText(row["configep_prop_name"]);
      p.configep_prop_value = FieldText(row["configep_prop_value"]);
      p.configep_prop_comment = FieldText(row["configep_prop_comment"]);
      std::string key = LowerCaseAscii(p.configep_prop_name);
      if (FProperties.count(key)) {
        WriteErrorOrDiagnosticEntry(
            "ConfigEndpoint.LoadFromDBTable Warning: Duplicate property name: " + p.configep_prop_name, etWarning, 1);
        continue;
      }
      FProperties.emplace(std::move(key), std::move(p));
    }
  } catch (const std::exception& e) {
    ReportException("ConfigEndpoint.LoadFromDBTable", e);
  }
}

std::string TConfigEndpoint::ToJSON() {
  try {
    pqxx::read_transaction tx(FConn);
    pqxx::result r = tx.exec(
        "SELECT configep_enabled, configep_prop_name, configep_prop_value FROM config_endpoint ORDER BY configep_id;");
    tx.commit();
    TLmrJSONBuilder builder(true);
    for (const auto& row : r) {
      std::string name = FieldText(row["configep_prop_name"]);
      if (!IsEndpointConfigSettingName(name)) {
        WriteErrorOrDiagnosticEntry("TConfigEndpoint.ToJSONFromDBTable Error: Unknown property name " + name,
                                    etWarning, 1);
        continue;
      }
      if (!row["configep_enabled"].as<bool>(false)) continue;
      builder.AddNameValuePair(name, FieldText(row["configep_prop_value"]));
    }
    return builder.ToJson();
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("TConfigEndpoint.ToJSONFromDBTable Error: ") + e.what(), etError, 1);
    return "";
  }
}

const TConfigEndpointProperty* TConfigEndpoint::FindProperty(const std::string& name) const {
  auto it = FProperties.find(LowerCaseAscii(name));
  return it == FProperties.end() ? nullptr : &it->second;
}

std::string TConfigEndpoint::GetPropertyAsString(const std::string& name) const {
  const TConfigEndpointProperty* p = FindProperty(name);
  return p ? p->configep_prop_value : std::string();
}

int32_t TConfigEndpoint::GetPropertyAsInteger(const std::string& name) const {
  int32_t v = 0;
  const TConfigEndpointProperty* p = FindProperty(name);
  return (p && TryStrToInt32(p->configep_prop_value, v)) ? v : 0;
}

float TConfigEndpoint::GetPropertyAsSingle(const std::string& name) const {
  float v = 0;
  const TConfigEndpointProperty* p = FindProperty(name);
  return (p && TryStrToSingle(p->configep_prop_value, v)) ? v : 0;
}

bool TConfigEndpoint::GetPropertyAsBoolean(const std::string& name) const {
  bool v = false;
  const TConfigEndpointProperty* p = FindProperty(name);
  return (p && TryStrToBool(p->configep_prop_value, v)) ? v : false;
}

TDateTime TConfigEndpoint::GetPropertyAsDate(const std::string& name, TDateTime def) const {
  const TConfigEndpointProperty* p = FindProperty(name);
  return (p && p->configep_enabled) ? DatePropertyValue(p->configep_prop_value, def) : def;
}

bool TConfigEndpoint::WriteValue(const std::string& name, const std::string& cachedText, const std::string& storedText) {
  auto it = FProperties.find(LowerCaseAscii(name));
  if (it == FProperties.end()) return false;
  pqxx::work tx(FConn);
  tx.exec_params("UPDATE config_endpoint SET configep_prop_value = $1 WHERE configep_id = $2", storedText,
                 it->second.configep_id);
  tx.commit();
  it->second.configep_prop_value = cachedText;
  return true;
}

bool TConfigEndpoint::SetPropertyAsString(const std::string& name, const std::string& value) {
  return WriteValue(name, value, value);
}

bool TConfigEndpoint::SetPropertyAsBoolean(const std::string& name, bool value) {
  return WriteValue(name, value ? "True" : "False", value ? "True" : "False");
}

bool TConfigEndpoint::SetPropertyAsInteger(const std::string& name, int32_t value) {
  return WriteValue(name, std::to_string(value), std::to_string(value));
}

bool TConfigEndpoint::SetPropertyAsDate(const std::string& name, TDateTime value) {
  return WriteValue(name, FormatDateTimeText(value), ConvDateTimeToISO8601(value));
}

}  // namespace lmr
