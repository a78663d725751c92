#include "ConfigEndpoint.h"

#include <cstdio>

#include <pqxx/pqxx>

#include "ConfigValueConv.h"
#include "Debug.h"

namespace lmr {

using namespace configvalue;

namespace {

std::string FieldText(const pqxx::field& f) { return f.is_null() ? std::string() : std::string(f.c_str()); }

// Names an endpoint agent reads from its configuration JSON.
// Kept here until the shared general routines offer IsEndpointConfigSettingName.
bool IsEndpointSettingName(const std::string& name) {
  static const char* const kNames[] = {
      "LmrHubDebugEnabled", "LmrHubDebugReportingLevel", "LmrUpUIInactiveTimeout",
      "LmrUpToLmrHubUploadErrorsTimeout", "URLCacheMaxAge", "URLFieldScanMaxTime", "URLFieldScanMaxFields",
      "URLFieldScanLogEnabled", "URLFieldMatches", "URLFieldMatchesRolesList", "URLFieldMatchesExesList",
      "ExesToExcludeList", "WindowClassesToExcludeList", "URLsToExcludeList", "BrowserExesList",
      "LmrHubUploadInterval", "LmrHubRetryFolderMaxFiles", "LmrHubRetryCachePurgeRepeatInterval",
      "LmrHubRetryCachePurgeMaxProcessingTime", "LmrHubRetryCacheFileMaxAge", "LmrHubUploadFailureRecoveryPeriod",
      "LmrHubUploadFailureRecoveryPeriodForPortables", "LmrHubDataPort", "IncludesRTTData", "IncludePerfMonData",
      "PerfMonSnapshotInterval", "PerfMonSnapshotHistoryMaxEntries", "LmrHubStatusReport", "IncludeRTTData",
      "LmrWebServiceURL", "WERLmrUIPopupsDisabled", "EventMessageRepeatFilterEnabled",
      "EventMessageRepeatFilterTimeout", "AgentDefaultState", "SuspendedUserGroupsList", "ActivatedUserGroupsList",
      "AgentMaxRestarts", "UserGroupsToIncludeList", "IncludeBrowserURL", "IncludeBrowserWindowTitle",
      "IncludeNonBrowserWindowTitle", "IncludeIPAddress", "IgnoreInactiveState", "ActiveTimeLowValueCutoff",
      "ActiveTimeHighValueCutoff", "DXRHighValueCutoff"};
  std::string lower = LowerCaseAscii(name);
  for (const char* n : kNames)
    if (lower == LowerCaseAscii(n)) return true;
  return false;
}

void AppendUnit(std::string& out, uint32_t unit) {
  char buf[16];
  snprintf(buf, sizeof(buf), "\\u%04X", unit);
  out += buf;
}

// JSON escaping by UTF-16 code unit: quote, slash, backslash and control characters escaped,
// everything above 127 as \uXXXX. Bytes that are not UTF-8 become U+FFFD.
std::string JSONEscapeString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '/': out += "\\/"; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
          if (c < 0x20) AppendUnit(out, c);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    uint32_t cp = len == 4 ? (c & 0x07u) : len == 3 ? (c & 0x0Fu) : (c & 0x1Fu);
    bool ok = len != 0 && c < 0xF5 && i + len <= text.size();
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3Fu);
    }
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (!ok) {
      AppendUnit(out, 0xFFFD);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(out, 0xD800 + (cp >> 10));
      AppendUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      AppendUnit(out, cp);
    }
    i += len;
  }
  return out;
}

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
    std::string pairs;
    for (const auto& row : r) {
      std::string name = FieldText(row["configep_prop_name"]);
      if (!IsEndpointSettingName(name)) {
        WriteErrorOrDiagnosticEntry("TConfigEndpoint.ToJSONFromDBTable Error: Unknown property name " + name,
                                    etWarning, 1);
        continue;
      }
      if (!row["configep_enabled"].as<bool>(false)) continue;
      pairs += "\"" + name + "\":\"" + JSONEscapeString(FieldText(row["configep_prop_value"])) + "\",";
    }
    if (!pairs.empty()) pairs.pop_back();
    return "{" + pairs + "}";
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
