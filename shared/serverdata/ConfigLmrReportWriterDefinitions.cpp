#include "ConfigLmrReportWriterDefinitions.h"

#include <stdexcept>

#include <pqxx/pqxx>

#include "ConfigValueConv.h"
#include "Debug.h"

namespace lmr {

using namespace configvalue;


TConfigLmrReportWriterDefinitions::TConfigLmrReportWriterDefinitions(pqxx::connection_base& configConn)
    : FConfigConn(configConn) {
  LoadFromDBTable();
}

bool TConfigLmrReportWriterDefinitions::LoadFromDBTable() {
  FDefinitions.clear();
  try {
    pqxx::read_transaction tx(FConfigConn);
    pqxx::result r = tx.exec("SELECT * FROM config_dex_report_writer_definitions WHERE confreport_enabled = true");
    tx.commit();
    for (const auto& row : r) {
      auto d = std::make_unique<TConfigLmrReportWriterDefinition>();
      CopyValue(row["confreport_id"], d->confreport_id);
      CopyValue(row["confreport_enabled"], d->confreport_enabled);
      CopyText(row["confreport_report_name"], d->confreport_report_name);
      CopyText(row["confreport_report_description"], d->confreport_report_description);
      CopyText(row["confreport_report_template_name"], d->confreport_report_template_name);
      CopyText(row["confreport_event_count_query"], d->confreport_event_count_query);
      CopyValue(row["confreport_report_if_no_data"], d->confreport_report_if_no_data);
      CopyValue(row["confreport_only_fire_once"], d->confreport_only_fire_once);
      CopyValue(row["confreport_check_frequency"], d->confreport_check_frequency);
      CopyText(row["confreport_check_frequency_unit"], d->confreport_check_frequency_unit);
      // Kept as stored so that a restart does not report a period twice.
      CopyTime(row["confreport_last_check_time"], d->confreport_last_check_time);
      if (!d->confreport_enabled) continue;
      int64_t id = d->confreport_id;
      FDefinitions.emplace(id, std::move(d));
    }
    return true;
  } catch (const std::exception& e) {
    ReportException("ConfigLmrReportWriterDefinitions.LoadFromDBTable", e);
    return false;
  }
}

TConfigLmrReportWriterDefinition* TConfigLmrReportWriterDefinitions::Find(int64_t id) {
  auto it = FDefinitions.find(id);
  return it == FDefinitions.end() ? nullptr : it->second.get();
}

namespace {
TConfigLmrReportWriterDefinition& Loaded(TConfigLmrReportWriterDefinitions& defs, int64_t id) {
  TConfigLmrReportWriterDefinition* d = defs.Find(id);
  if (!d) throw std::out_of_range("Report writer definition " + std::to_string(id) + " is not loaded");
  return *d;
}
}  // namespace

bool TConfigLmrReportWriterDefinitions::UpdateConfigEntryEnabledFlag(const TConfigLmrReportWriterDefinition& definition,
                                                                     bool enabled) {
  try {
    TConfigLmrReportWriterDefinition& d = Loaded(*this, definition.confreport_id);
    pqxx::work tx(FConfigConn);
    tx.exec_params("UPDATE config_dex_report_writer_definitions SET confreport_enabled = $1 WHERE confreport_id = $2",
                   enabled, d.confreport_id);
    tx.commit();
    d.confreport_enabled = enabled;
    return true;
  } catch (const std::exception& e) {
    ReportException("UpdateConfigEntryEnabledFlag", e);
    return false;
  }
}

bool TConfigLmrReportWriterDefinitions::UpdateConfigEntryLastCheckTime(
    const TConfigLmrReportWriterDefinition& definition, TDateTime lastCheckTime) {
  try {
    TConfigLmrReportWriterDefinition& d = Loaded(*this, definition.confreport_id);
    pqxx::work tx(FConfigConn);
    tx.exec_params(
        "UPDATE config_dex_report_writer_definitions SET confreport_last_check_time = $1 WHERE confreport_id = $2",
        DateTimeToTimestampText(lastCheckTime), d.confreport_id);
    tx.commit();
    d.confreport_last_check_time = lastCheckTime;
    return true;
  } catch (const std::exception& e) {
    ReportException("UpdateConfigEntryLastCheckTime", e);
    return false;
  }
}

}  // namespace lmr
