#pragma once
// Name/value table config_server held in memory, with typed reads and single-value writes.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "LmrDateConvLib.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

struct TConfigServerProperty {
  int32_t configsvr_id = 0;
  bool configsvr_enabled = false;
  std::string configsvr_prop_name;
  std::string configsvr_prop_value;
  std::string configsvr_prop_comment;
};

class TConfigServer {
public:
  // Keeps the connection (not owned) and loads the table.
  explicit TConfigServer(pqxx::connection_base& conn);

  void Refresh();
  // Loads every row when nothing is loaded yet; false when something was loaded already or the read failed.
  bool LoadFromDBTable();

  // Cached reads: the default when the name is missing, its row disabled or the value does not convert.
  std::string GetPropertyAsString(const std::string& name, const std::string& def) const;
  int32_t GetPropertyAsInteger(const std::string& name, int32_t def) const;
  float GetPropertyAsSingle(const std::string& name, float def) const;
  bool GetPropertyAsBoolean(const std::string& name, bool def) const;
  TDateTime GetPropertyAsDate(const std::string& name, TDateTime def) const;

  // Fresh reads from the table (database errors reach the caller).
  bool GetPropertyAsBooleanFromDB(const std::string& name, bool def);
  TDateTime GetPropertyAsDateTimeFromDB(const std::string& name, TDateTime def);

  // Write the row and the cache; a name that is not loaded throws std::invalid_argument, database
  // errors reach the caller.
  bool SetPropertyAsString(const std::string& name, const std::string& value);
  bool SetPropertyAsBoolean(const std::string& name, bool value);
  bool SetPropertyAsInteger(const std::string& name, int32_t value);
  bool SetPropertyAsDate(const std::string& name, TDateTime value);

  // symbol + cost of the wait time at the hourly rate, two decimals with the locale's decimal separator.
  void GetFormattedConsequentialCost(double userWaitTimeSeconds, std::string& symbol, float& ratePerHour,
                                     std::string& text) const;
  std::string GetFormattedConsequentialCostOnly(double userWaitTimeSeconds) const;

  // Loaded record or null (names ignore letter case).
  const TConfigServerProperty* FindProperty(const std::string& name) const;
  size_t Count() const { return FProperties.size(); }

private:
  const TConfigServerProperty* EnabledProperty(const std::string& name) const;
  void WriteValue(const std::string& name, const std::string& cachedText, const std::string& storedText);

  pqxx::connection_base& FConn;
  std::unordered_map<std::string, TConfigServerProperty> FProperties;  // key: lower-case name
};

}  // namespace lmr
