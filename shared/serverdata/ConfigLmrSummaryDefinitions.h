#pragma once
// Enabled rows of config_dex_summary_definitions, and the values the summary threads write back.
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

struct TConfigLmrSummaryDefinition {
  int32_t confsum_id = 0;
  bool confsum_enabled = false;
  std::string confsum_summary_name;
  std::string confsum_summary_type;  // "Rolling" or "Periodic"
  std::string confsum_summary_entity_type;
  std::string confsum_summary_entity_name_match;
  std::string confsum_summary_description;
  std::string confsum_summary_frequency_unit;
  TDateTime confsum_summary_period_start = 0;
  TDateTime confsum_summary_period_end = 0;
  bool confsum_summary_use_local_time = false;
  int32_t confsum_summary_count = 0;
  TDateTime confsum_summary_last_summary_time = 0;
};

class TConfigLmrSummaryDefinitions {
public:
  // Connections are not owned; the log connection is kept for the caller. Loads at once.
  TConfigLmrSummaryDefinitions(pqxx::connection_base& configConn, pqxx::connection_base& logConn);

  bool LoadFromDBTable();

  // Each looks the definition up by id (not loaded: logged, false), writes the row, then the cache.
  bool UpdateConfigEntryEnabledFlag(const TConfigLmrSummaryDefinition& definition, bool enabled);
  bool UpdateConfigEntryLastSummaryTimeForRollingSummaries(TDateTime lastSummaryTime);
  bool UpdateConfigEntryLastSummaryTimeForPeriodicSummaries(const TConfigLmrSummaryDefinition& definition,
                                                            TDateTime lastSummaryTime);
  // Earliest last summary time of the rolling rows (now in UTC when none), given to every cached rolling definition.
  TDateTime GetConfigEntryLastSummaryTimeFromRollingSummaries();

  TConfigLmrSummaryDefinition* Find(int32_t id);
  const std::map<int32_t, std::unique_ptr<TConfigLmrSummaryDefinition>>& Definitions() const { return FDefinitions; }
  const std::vector<int32_t>& IDList() const { return FIDList; }  // ascending
  pqxx::connection_base& ConfigDBConnection() { return FConfigConn; }
  pqxx::connection_base& LogDBConnection() { return FLogConn; }

private:
  pqxx::connection_base& FConfigConn;
  pqxx::connection_base& FLogConn;
  std::map<int32_t, std::unique_ptr<TConfigLmrSummaryDefinition>> FDefinitions;
  std::vector<int32_t> FIDList;
};

}  // namespace lmr
