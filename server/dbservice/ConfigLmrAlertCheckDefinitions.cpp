#include "ConfigLmrAlertCheckDefinitions.h"

#include <algorithm>
#include <stdexcept>

#include <pqxx/pqxx>

#include "ConfigValueConv.h"
#include "Debug.h"

namespace lmr {

using namespace configvalue;


TConfigLmrAlertCheckDefinitions::TConfigLmrAlertCheckDefinitions(pqxx::connection_base& configConn)
    : FConfigConn(configConn) {
  LoadFromDBTable();
}

bool TConfigLmrAlertCheckDefinitions::LoadFromDBTable() {
  FDefinitions.clear();
  FIDList.clear();
  try {
    pqxx::read_transaction tx(FConfigConn);
    pqxx::result r = tx.exec("SELECT * FROM config_dex_alert_check_definitions WHERE confacheck_enabled = true;");
    tx.commit();
    for (const auto& row : r) {
      auto d = std::make_unique<TConfigLmrAlertCheckDefinition>();
      CopyValue(row["confacheck_id"], d->confacheck_id);
      CopyValue(row["confacheck_enabled"], d->confacheck_enabled);
      CopyValue(row["confacheck_only_fire_once"], d->confacheck_only_fire_once);
      CopyText(row["confacheck_alert_name"], d->confacheck_alert_name);
      CopyText(row["confacheck_description"], d->confacheck_description);
      CopyValue(row["confacheck_check_frequency"], d->confacheck_check_frequency);
      CopyText(row["confacheck_check_frequency_unit"], d->confacheck_check_frequency_unit);
      CopyText(row["confacheck_check_sql_or_function"], d->confacheck_check_sql_or_function);
      CopyTime(row["confacheck_last_check_time"], d->confacheck_last_check_time);
      CopyValue(row["confacheck_alert_base_severity_level"], d->confacheck_alert_base_severity_level);
      CopyText(row["confacheck_alert_action_sql_or_function"], d->confacheck_alert_action_sql_or_function);
      CopyText(row["confacheck_alert_event_count_threshold"], d->confacheck_alert_event_count_threshold);
      int64_t id = d->confacheck_id;
      FIDList.push_back(id);
      if (d->confacheck_enabled) FDefinitions.emplace(id, std::move(d));
    }
    std::sort(FIDList.begin(), FIDList.end());
    return true;
  } catch (const std::exception& e) {
    std::sort(FIDList.begin(), FIDList.end());
    ReportException("ConfigLmrAlertCheckDefinitions.LoadFromDBTable", e);
    return false;
  }
}

TConfigLmrAlertCheckDefinition* TConfigLmrAlertCheckDefinitions::Find(int64_t id) {
  auto it = FDefinitions.find(id);
  return it == FDefinitions.end() ? nullptr : it->second.get();
}

namespace {
TConfigLmrAlertCheckDefinition& Loaded(TConfigLmrAlertCheckDefinitions& defs, int64_t id) {
  TConfigLmrAlertCheckDefinition* d = defs.Find(id);
  if (!d) throw std::out_of_range("Alert check definition " + std::to_string(id) + " is not loaded");
  return *d;
}
}  // namespace

bool TConfigLmrAlertCheckDefinitions::UpdateConfigEntryEnabledFlag(const TConfigLmrAlertCheckDefinition& definition,
                                                                   bool enabled) {
  try {
    TConfigLmrAlertCheckDefinition& d = Loaded(*this, definition.confacheck_id);
    pqxx::work tx(FConfigConn);
    tx.exec_params("UPDATE config_dex_alert_check_definitions SET confacheck_enabled = $1 WHERE confacheck_id = $2",
                   enabled, d.confacheck_id);
    tx.commit();
    d.confacheck_enabled = enabled;
    return true;
  } catch (const std::exception& e) {
    ReportException("UpdateConfigEntryEnabledFlag", e);
    return false;
  }
}

bool TConfigLmrAlertCheckDefinitions::UpdateConfigEntryLastCheckTime(const TConfigLmrAlertCheckDefinition& definition,
                                                                     TDateTime lastCheckTime) {
  try {
    TConfigLmrAlertCheckDefinition& d = Loaded(*this, definition.confacheck_id);
    pqxx::work tx(FConfigConn);
    tx.exec_params(
        "UPDATE config_dex_alert_check_definitions SET confacheck_last_check_time = $1 WHERE confacheck_id = $2",
        DateTimeToTimestampText(lastCheckTime), d.confacheck_id);
    tx.commit();
    d.confacheck_last_check_time = lastCheckTime;
    return true;
  } catch (const std::exception& e) {
    ReportException("UpdateConfigEntryLastCheckTime", e);
    return false;
  }
}

}  // namespace lmr
