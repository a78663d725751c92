#pragma once
// Enabled rows of config_recipient_check_definitions, and the values the report e-mail thread writes back.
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

struct TConfigLmrRecipientCheckDefinition {
  int64_t confrecip_id = 0;
  bool confrecip_enabled = false;
  std::string confrecip_recipient_name;
  std::string confrecip_recipient_email_addresses;
  std::string confrecip_recipient_cc_email_addresses;
  std::string confrecip_alert_and_report_name_match_list;
  TDateTime confrecip_last_email_sent = 0;
  int32_t confrecip_check_frequency = 0;
  std::string confrecip_check_frequency_unit;
  TDateTime confrecip_last_check_time = 0;  // as stored; 0 when never checked
};

class TConfigLmrRecipientCheckDefinitions {
public:
  // The connection is not owned. Loads at once.
  explicit TConfigLmrRecipientCheckDefinitions(pqxx::connection_base& configConn);

  bool LoadFromDBTable();

  // Each looks the definition up by id (not loaded: logged, false), writes the row, then the cache.
  bool UpdateConfigEntryEnabledFlag(const TConfigLmrRecipientCheckDefinition& definition, bool enabled);
  bool UpdateConfigEntryLastCheckTime(const TConfigLmrRecipientCheckDefinition& definition, TDateTime lastCheckTime);
  bool UpdateConfigEntryLastEmailSent(const TConfigLmrRecipientCheckDefinition& definition, TDateTime lastEmailSent);

  TConfigLmrRecipientCheckDefinition* Find(int64_t id);
  const std::map<int64_t, std::unique_ptr<TConfigLmrRecipientCheckDefinition>>& Definitions() const {
    return FDefinitions;
  }
  const std::vector<int64_t>& IDList() const { return FIDList; }  // ascending

private:
  pqxx::connection_base& FConfigConn;
  std::map<int64_t, std::unique_ptr<TConfigLmrRecipientCheckDefinition>> FDefinitions;
  std::vector<int64_t> FIDList;
};

}  // namespace lmr
