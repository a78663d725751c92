#pragma once
// Name/value table config_endpoint held in memory, and the agents' configuration JSON made from it.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "LmrDateConvLib.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

struct TConfigEndpointProperty {
  int32_t configep_id = 0;
  bool configep_enabled = false;
  std::string configep_prop_section;
  std::string configep_prop_name;
  std::string configep_prop_value;
  std::string configep_prop_comment;
};

class TConfigEndpoint {
public:
  // Keeps the connection (not owned) and loads the table.
  explicit TConfigEndpoint(pqxx::connection_base& conn);

  // Adds every row of the table; the first of duplicate names wins.
  void LoadEndpointConfigFromDBTable();

  // One JSON object of string values from the enabled rows as the table is now; empty text on error.
  std::string ToJSON();

  // These ignore the enabled flag: empty, 0 or false when missing or not convertible.
  std::string GetPropertyAsString(const std::string& name) const;
  int32_t GetPropertyAsInteger(const std::string& name) const;
  float GetPropertyAsSingle(const std::string& name) const;
  bool GetPropertyAsBoolean(const std::string& name) const;
  // This one honours the enabled flag and returns the default when disabled or missing.
  TDateTime GetPropertyAsDate(const std::string& name, TDateTime def) const;

  // false when the name is not loaded; database errors reach the caller.
  bool SetPropertyAsString(const std::string& name, const std::string& value);
  bool SetPropertyAsBoolean(const std::string& name, bool value);
  bool SetPropertyAsInteger(const std::string& name, int32_t value);
  bool SetPropertyAsDate(const std::string& name, TDateTime value);

  const TConfigEndpointProperty* FindProperty(const std::string& name) const;
  size_t Count() const { return FProperties.size(); }

private:
  bool WriteValue(const std::string& name, const std::string& cachedText, const std::string& storedText);

  pqxx::connection_base& FConn;
  std::unordered_map<std::string, TConfigEndpointProperty> FProperties;  // key: lower-case name
};

}  // namespace lmr
