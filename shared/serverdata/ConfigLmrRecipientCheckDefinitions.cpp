#include "ConfigLmrRecipientCheckDefinitions.h"

#include <algorithm>
#include <stdexcept>

#include <pqxx/pqxx>

#include "ConfigValueConv.h"
#include "Debug.h"

namespace lmr {

using namespace configvalue;


TConfigLmrRecipientCheckDefinitions::TConfigLmrRecipientCheckDefinitions(pqxx::connection_base& configConn)
    : FConfigConn(configConn) {
  LoadFromDBTable();
}

bool TConfigLmrRecipientCheckDefinitions::LoadFromDBTable() {
  FDefinitions.clear();
  FIDList.clear();
  try {
    pqxx::read_transaction tx(FConfigConn);
    pqxx::result r = tx.exec("SELECT * FROM config_recipient_check_definitions WHERE confrecip_enabled = true;");
    tx.commit();
    for (const auto& row : r) {
      auto d = std::make_unique<TConfigLmrRecipientCheckDefinition>();
      CopyValue(row["confrecip_id"], d->confrecip_id);
      CopyValue(row["confrecip_enabled"], d->confrecip_enabled);
      CopyText(row["confrecip_recipient_name"], d->confrecip_recipient_name);
      CopyText(row["confrecip_recipient_email_addresses"], d->confrecip_recipient_email_addresses);
      CopyText(row["confrecip_recipient_cc_email_addresses"], d->confrecip_recipient_cc_email_addresses);
      CopyText(row["confrecip_alert_and_report_name_match_list"], d->confrecip_alert_and_report_name_match_list);
      CopyTime(row["confrecip_last_email_sent"], d->confrecip_last_email_sent);
      CopyValue(row["confrecip_check_frequency"], d->confrecip_check_frequency);
      CopyText(row["confrecip_check_frequency_unit"], d->confrecip_check_frequency_unit);
      // Kept as stored so that a restart does not check a period twice.
      CopyTime(row["confrecip_last_check_time"], d->confrecip_last_check_time);
      int64_t id = d->confrecip_id;
      FIDList.push_back(id);
      if (d->confrecip_enabled) FDefinitions.emplace(id, std::move(d));
    }
    std::sort(FIDList.begin(), FIDList.end());
    return true;
  } catch (const std::exception& e) {
    std::sort(FIDList.begin(), FIDList.end());
    ReportException("ConfigLmrRecipientCheckDefinitions.LoadFromDBTable", e);
    return false;
  }
}

TConfigLmrRecipientCheckDefinition* TConfigLmrRecipientCheckDefinitions::Find(int64_t id) {
  auto it = FDefinitions.find(id);
  return it == FDefinitions.end() ? nullptr : it->second.get();
}

namespace {
TConfigLmrRecipientCheckDefinition& Loaded(TConfigLmrRecipientCheckDefinitions& defs, int64_t id) {
  TConfigLmrRecipientCheckDefinition* d = defs.Find(id);
  if (!d) throw std::out_of_range("Recipient definition " + std::to_string(id) + " is not loaded");
  return *d;
}
}  // namespace

bool TConfigLmrRecipientCheckDefinitions::UpdateConfigEntryEnabledFlag(
    const TConfigLmrRecipientCheckDefinition& definition, bool enabled) {
  try {
    TConfigLmrRecipientCheckDefinition& d = Loaded(*this, definition.confrecip_id);
    pqxx::work tx(FConfigConn);
    tx.exec_params("UPDATE config_recipient_check_definitions SET confrecip_enabled = $1 WHERE confrecip_id = $2",
                   enabled, d.confrecip_id);
    tx.commit();
    d.confrecip_enabled = enabled;
    return true;
  } catch (const std::exception& e) {
    ReportException("UpdateConfigEntryEnabledFlag", e);
    return false;
  }
}

bool TConfigLmrRecipientCheckDefinitions::UpdateConfigEntryLastCheckTime(
    const TConfigLmrRecipientCheckDefinition& definition, TDateTime lastCheckTime) {
  try {
    TConfigLmrRecipientCheckDefinition& d = Loaded(*this, definition.confrecip_id);
    pqxx::work tx(FConfigConn);
    tx.exec_params(
        "UPDATE config_recipient_check_definitions SET confrecip_last_check_time = $1 WHERE confrecip_id = $2",
        DateTimeToTimestampText(lastCheckTime), d.confrecip_id);
    tx.commit();
    d.confrecip_last_check_time = lastCheckTime;
    return true;
  } catch (const std::exception& e) {
    ReportException("UpdateConfigEntryLastCheckTime", e);
    return false;
  }
}

bool TConfigLmrRecipientCheckDefinitions::UpdateConfigEntryLastEmailSent(
    const TConfigLmrRecipientCheckDefinition& definition, TDateTime lastEmailSent) {
  try {
    TConfigLmrRecipientCheckDefinition& d = Loaded(*this, definition.confrecip_id);
    pqxx::work tx(FConfigConn);
    tx.exec_params(
        "UPDATE config_recipient_check_definitions SET confrecip_last_email_sent = $1 WHERE confrecip_id = $2",
        DateTimeToTimestampText(lastEmailSent), d.confrecip_id);
    tx.commit();
    d.confrecip_last_email_sent = lastEmailSent;
    return true;
  } catch (const std::exception& e) {
    ReportException("UpdateConfigEntryLastEmailTime", e);
    return false;
  }
}

}  // namespace lmr
