#pragma once
// Enabled rows of config_dex_report_writer_definitions, and the values the report writer writes back.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "LmrDateConvLib.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

struct TConfigLmrReportWriterDefinition {
  int64_t confreport_id = 0;
  bool confreport_enabled = false;
  std::string confreport_report_name;
  std::string confreport_report_description;
  std::string confreport_report_template_name;
  std::string confreport_event_count_query;
  bool confreport_report_if_no_data = false;
  bool confreport_only_fire_once = false;
  int32_t confreport_check_frequency = 0;
  std::string confreport_check_frequency_unit;
  TDateTime confreport_last_check_time = 0;  // as stored; 0 when never checked
};

class TConfigLmrReportWriterDefinitions {
public:
  // The connection is not owned. Loads at once.
  explicit TConfigLmrReportWriterDefinitions(pqxx::connection_base& configConn);

  bool LoadFromDBTable();

  // Each looks the definition up by id (not loaded: logged, false), writes the row, then the cache.
  bool UpdateConfigEntryEnabledFlag(const TConfigLmrReportWriterDefinition& definition, bool enabled);
  bool UpdateConfigEntryLastCheckTime(const TConfigLmrReportWriterDefinition& definition, TDateTime lastCheckTime);

  TConfigLmrReportWriterDefinition* Find(int64_t id);
  const std::map<int64_t, std::unique_ptr<TConfigLmrReportWriterDefinition>>& Definitions() const {
    return FDefinitions;
  }

private:
  pqxx::connection_base& FConfigConn;
  std::map<int64_t, std::unique_ptr<TConfigLmrReportWriterDefinition>> FDefinitions;
};

}  // namespace lmr
