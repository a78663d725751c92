#include "ConfigLmrSummaryDefinitions.h"

#include <algorithm>
#include <stdexcept>

#include <pqxx/pqxx>

#include "ConfigValueConv.h"
#include "Debug.h"

namespace lmr {

using namespace configvalue;

namespace {
bool IsRolling(const std::string& type) { return LowerCaseAscii(type) == "rolling"; }
}  // namespace

TConfigLmrSummaryDefinitions::TConfigLmrSummaryDefinitions(pqxx::connection_base& configConn, pqxx::connection_base& logConn)
    : FConfigConn(configConn), FLogConn(logConn) {
  LoadFromDBTable();
}

bool TConfigLmrSummaryDefinitions::LoadFromDBTable() {
  FDefinitions.clear();
  FIDList.clear();
  try {
    pqxx::read_transaction tx(FConfigConn);
    pqxx::result r = tx.exec("SELECT * FROM config_dex_summary_definitions WHERE confsum_enabled = true");
    tx.commit();
    for (const auto& row : r) {
      auto d = std::make_unique<TConfigLmrSummaryDefinition>();
      CopyValue(row["confsum_id"], d->confsum_id);
      CopyValue(row["confsum_enabled"], d->confsum_enabled);
      CopyText(row["confsum_summary_name"], d->confsum_summary_name);
      CopyText(row["confsum_summary_type"], d->confsum_summary_type);
      CopyText(row["confsum_summary_entity_type"], d->confsum_summary_entity_type);
      CopyText(row["confsum_summary_entity_name_match"], d->confsum_summary_entity_name_match);
      CopyText(row["confsum_summary_description"], d->confsum_summary_description);
      CopyText(row["confsum_summary_frequency_unit"], d->confsum_summary_frequency_unit);
      CopyTime(row["confsum_summary_period_start"], d->confsum_summary_period_start);
      CopyTime(row["confsum_summary_period_end"], d->confsum_summary_period_end);
      CopyValue(row["confsum_summary_use_local_time"], d->confsum_summary_use_local_time);
      CopyValue(row["confsum_summary_count"], d->confsum_summary_count);
      CopyTime(row["confsum_summary_last_summary_time"], d->confsum_summary_last_summary_time);
      if (!d->confsum_enabled) continue;
      int32_t id = d->confsum_id;
      if (FDefinitions.emplace(id, std::move(d)).second) FIDList.push_back(id);
    }
    std::sort(FIDList.begin(), FIDList.end());
    return true;
  } catch (const std::exception& e) {
    std::sort(FIDList.begin(), FIDList.end());
    ReportException("ConfigLmrSummaryDefinitions.LoadFromDBTable", e);
    return false;
  }
}

TConfigLmrSummaryDefinition* TConfigLmrSummaryDefinitions::Find(int32_t id) {
  auto it = FDefinitions.find(id);
  return it == FDefinitions.end() ? nullptr : it->second.get();
}

namespace {
TConfigLmrSummaryDefinition& Loaded(TConfigLmrSummaryDefinitions& defs, int32_t id) {
  TConfigLmrSummaryDefinition* d = defs.Find(id);
  if (!d) throw std::out_of_range("Summary definition " + std::to_string(id) + " is not loaded");
  return *d;
}
}  // namespace

bool TConfigLmrSummaryDefinitions::UpdateConfigEntryEnabledFlag(const TConfigLmrSummaryDefinition& definition,
                                                                bool enabled) {
  try {
    TConfigLmrSummaryDefinition& d = Loaded(*this, definition.confsum_id);
    pqxx::work tx(FConfigConn);
    tx.exec_params("UPDATE config_dex_summary_definitions SET confsum_enabled = $1 WHERE confsum_id = $2", enabled,
                   d.confsum_id);
    tx.commit();
    d.confsum_enabled = enabled;
    return true;
  } catch (const std::exception& e) {
    ReportException("UpdateConfigEntryEnabledFlag", e);
    return false;
  }
}

bool TConfigLmrSummaryDefinitions::UpdateConfigEntryLastSummaryTimeForRollingSummaries(TDateTime lastSummaryTime) {
  try {
    pqxx::work tx(FConfigConn);
    tx.exec_params(
        "UPDATE config_dex_summary_definitions SET confsum_summary_last_summary_time = $1 "
        "WHERE confsum_summary_type = 'Rolling'",
        DateTimeToTimestampText(lastSummaryTime));
    tx.commit();
    for (auto& [id, d] : FDefinitions)
      if (IsRolling(d->confsum_summary_type)) d->confsum_summary_last_summary_time = lastSummaryTime;
    return true;
  } catch (const std::exception& e) {
    ReportException("UpdateConfigEntryLastSummaryTimeForRollingSummaries", e);
    return false;
  }
}

bool TConfigLmrSummaryDefinitions::UpdateConfigEntryLastSummaryTimeForPeriodicSummaries(
    const TConfigLmrSummaryDefinition& definition, TDateTime lastSummaryTime) {
  try {
    TConfigLmrSummaryDefinition& d = Loaded(*this, definition.confsum_id);
    pqxx::work tx(FConfigConn);
    tx.exec_params(
        "UPDATE config_dex_summary_definitions SET confsum_summary_last_summary_time = $1, "
        "confsum_summary_count = $2 WHERE confsum_id = $3",
        DateTimeToTimestampText(lastSummaryTime), d.confsum_summary_count, d.confsum_id);
    tx.exec_params(
        "UPDATE config_dex_summary_definitions SET confsum_summary_period_start = confsum_summary_last_summary_time "
        "WHERE (confsum_summary_period_start > confsum_summary_last_summary_time) AND (confsum_id = $1)",
        d.confsum_id);
    tx.commit();
    d.confsum_summary_last_summary_time = lastSummaryTime;
    return true;
  } catch (const std::exception& e) {
    ReportException("UpdateConfigEntryLastSummaryTimeForPeriodicSummaries", e);
    return false;
  }
}

TDateTime TConfigLmrSummaryDefinitions::GetConfigEntryLastSummaryTimeFromRollingSummaries() {
  TDateTime now = NowUTCDateTime();
  try {
    pqxx::read_transaction tx(FConfigConn);
    pqxx::result r = tx.exec(
        "SELECT min(confsum_summary_last_summary_time) from config_dex_summary_definitions "
        "WHERE confsum_summary_type = 'Rolling' LIMIT 1");
    tx.commit();
    TDateTime result = now;
    if (!r.empty() && !r[0][0].is_null()) {
      TDateTime t = TimestampTextToDateTime(r[0][0].c_str());
      if (t != 0) result = t;
    }
    for (auto& [id, d] : FDefinitions)
      if (IsRolling(d->confsum_summary_type)) d->confsum_summary_last_summary_time = result;
    return result;
  } catch (const std::exception& e) {
    ReportException("GetConfigEntryLastSummaryTimeFromRollingSummaries", e);
    return now;
  }
}

}  // namespace lmr
