#pragma once
// Enabled rows of config_dex_alert_check_definitions, and the values the alert checks write back.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LmrDateConvLib.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

struct TConfigLmrAlertCheckDefinition {
  int64_t confacheck_id = 0;
  bool confacheck_enabled = false;
  bool confacheck_only_fire_once = false;
  std::string confacheck_alert_name;
  std::string confacheck_description;
  int32_t confacheck_check_frequency = 0;
  std::string confacheck_check_frequency_unit;
  std::string confacheck_check_sql_or_function;
  TDateTime confacheck_last_check_time = 0;  // 0 (a date in 1899) when never checked
  int32_t confacheck_alert_base_severity_level = 1;
  std::string confacheck_alert_action_sql_or_function;
  std::string confacheck_alert_event_count_threshold;
};

class TConfigLmrAlertCheckDefinitions {
public:
  // The connection is not owned. Loads at once.
  explicit TConfigLmrAlertCheckDefinitions(pqxx::connection_base& configConn);

  bool LoadFromDBTable();

  // Each looks the definition up by id (not loaded: logged, false), writes the row, then the cache.
  bool UpdateConfigEntryEnabledFlag(const TConfigLmrAlertCheckDefinition& definition, bool enabled);
  bool UpdateConfigEntryLastCheckTime(const TConfigLmrAlertCheckDefinition& definition, TDateTime lastCheckTime);

  TConfigLmrAlertCheckDefinition* Find(int64_t id);
  const std::map<int64_t, std::unique_ptr<TConfigLmrAlertCheckDefinition>>& Definitions() const {
    return FDefinitions;
  }
  const std::vector<int64_t>& IDList() const { return FIDList; }  // ascending

private:
  pqxx::connection_base& FConfigConn;
  std::map<int64_t, std::unique_ptr<TConfigLmrAlertCheckDefinition>> FDefinitions;
  std::vector<int64_t> FIDList;
};

}  // namespace lmr
