// Alerts, reports, configuration history and purges of TLmrLogDatabaseHandler.
#include <stdexcept>

#include <pqxx/pqxx>

#include "ConfigLmrReportWriterDefinitions.h"
#include "ConfigValueConv.h"
#include "Debug.h"
#include "HardwarePropsTableWrapper.h"
#include "LmrDBConnection.h"
#include "LmrEvent.h"
#include "LmrLogDatabaseHandler.h"
#include "SoftwarePropsTableWrapper.h"

namespace lmr {

using configvalue::DateTimeToTimestampText;
using configvalue::TimestampTextToDateTime;

namespace {
std::string Ts(TDateTime v) { return DateTimeToTimestampText(v); }

std::string EscapeHTMLText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ReplaceAllText(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

std::string PropValue(const TPropsTable& table, const char* key) {
  auto it = table.find(key);
  return it == table.end() ? std::string() : it->second;
}
}  // namespace

std::string ConfigNVPTextToSafeHTML(const std::string& text) {
  // One line per pair: the escaped quote before each separating comma ends a line.
  std::string out;
  const std::string lineEnd = "\\\",";
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(lineEnd, pos);
    std::string part = text.substr(pos, hit == std::string::npos ? std::string::npos : hit - pos);
    part = ReplaceAllText(ReplaceAllText(part, "\\\"=", "\"="), "\\\"", "\"");
    out += EscapeHTMLText(part);
    if (hit == std::string::npos) break;
    out += "\"<br>";
    pos = hit + lineEnd.size();
  }
  return out;
}

// ---- Alerts and reports ----

void TLmrLogDatabaseHandler::StoreUXAlertLogEntry(const TUXAlertLogEntry& a) {
  if (!FLmrLogDBConnRW.Connected()) return;
  pqxx::work tx(FLmrLogDBConnRW.Conn());
  tx.exec_params(
      "INSERT INTO log_dex_alerts (uxalog_alert_timestamp, uxalog_alert_local_timestamp, uxalog_triage_score, "
      "uxalog_severity_level, uxalog_severity_level_text, uxalog_alert_name, uxalog_alert_text, "
      "uxalog_total_no_of_events, uxalog_total_no_of_users, uxalog_total_no_of_desktop_apps, "
      "uxalog_total_no_of_web_apps,  uxalog_no_of_users_affected, uxalog_no_of_desktop_apps_affected, "
      "uxalog_no_of_web_apps_affected, uxalog_alert_event_count, uxalog_alert_event_count_threshold, "
      "uxalog_alert_events_per_minute, uxalog_alert_check_period_start, uxalog_alert_check_period_end) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19)",
      Ts(a.uxalog_alert_timestamp), Ts(a.uxalog_alert_local_timestamp), a.uxalog_triage_score,
      a.uxalog_severity_level, a.uxalog_severity_level_text, a.uxalog_alert_name, a.uxalog_alert_text,
      a.uxalog_total_no_of_events, a.uxalog_total_no_of_users, a.uxalog_total_no_of_desktop_apps,
      a.uxalog_total_no_of_web_apps, a.uxalog_no_of_users_affected, a.uxalog_no_of_desktop_apps_affected,
      a.uxalog_no_of_web_apps_affected, a.uxalog_alert_event_count, a.uxalog_alert_event_count_threshold,
      a.uxalog_alert_events_per_minute, Ts(a.uxalog_alert_check_period_start), Ts(a.uxalog_alert_check_period_end));
  tx.commit();
}

bool TLmrLogDatabaseHandler::StoreDXReportLogEntry(const TDXReportLogEntry& r) {
  if (!FLmrLogDBConnRW.Connected()) return false;
  try {
    pqxx::work tx(FLmrLogDBConnRW.Conn());
    tx.exec_params(
        "INSERT INTO log_dex_reports (DXRlog_report_timestamp, DXRlog_report_local_timestamp, DXRlog_report_name, "
        "DXRlog_report_text, DXRlog_report_period_start, DXRlog_report_period_end) VALUES ($1, $2, $3, $4, $5, $6)",
        Ts(r.DXRlog_report_timestamp), Ts(r.DXRlog_report_local_timestamp), r.DXRlog_report_name,
        r.DXRlog_report_text, Ts(r.DXRlog_report_period_start), Ts(r.DXRlog_report_period_end));
    tx.commit();
    return true;
  } catch (const std::exception& e) {
    ReportException("StoreDXReportLogEntry/Insert", e, etError, ": Error: Rollback: ");
    return false;
  }
}

void TLmrLogDatabaseHandler::WriteReportToDBReportLog(const TConfigLmrReportWriterDefinition& definition,
                                                      TLmrDBConnection* /*connection*/, const std::string& reportText,
                                                      TDateTime periodStart, TDateTime periodEnd) {
  try {
    TDXReportLogEntry entry;
    entry.DXRlog_report_timestamp = periodEnd;
    entry.DXRlog_report_local_timestamp = periodEnd + GetTimeZoneBiasInt() / 24.0;
    entry.DXRlog_report_name = definition.confreport_report_name;
    entry.DXRlog_report_text = reportText;
    entry.DXRlog_report_period_start = periodStart;
    entry.DXRlog_report_period_end = periodEnd;
    StoreDXReportLogEntry(entry);
  } catch (const std::exception& e) {
    ReportException("WriteReportToDBReportLog", e);
  }
}

bool TLmrLogDatabaseHandler::ExecDateStatement(const std::string& sql, TDateTime date, const std::string& routine) {
  try {
    pqxx::work tx(FLmrLogDBConnRW.Conn());
    tx.exec_params(sql, Ts(date));
    tx.commit();
    return true;
  } catch (const std::exception& e) {
    ReportException(routine, e);
    return false;
  }
}

bool TLmrLogDatabaseHandler::DeleteUXAlertsFromDate(TDateTime deleteFromDate) {
  return ExecDateStatement("DELETE FROM log_dex_alerts WHERE uxalog_alert_timestamp > $1;", deleteFromDate,
                           "DeleteUXAlertsFromDate");
}

bool TLmrLogDatabaseHandler::DeleteUXAlert(const std::string& alertName, TDateTime alertTimestamp) {
  try {
    pqxx::work tx(FLmrLogDBConnRW.Conn());
    tx.exec_params("DELETE FROM log_dex_alerts WHERE uxalog_alert_name = $1 and uxalog_alert_timestamp = $2;",
                   alertName, Ts(alertTimestamp));
    tx.commit();
    return true;
  } catch (const std::exception& e) {
    ReportException("DeleteUXAlert", e);
    return false;
  }
}

bool TLmrLogDatabaseHandler::DeleteDXReportsFromDate(TDateTime deleteFromDate) {
  return ExecDateStatement("DELETE FROM log_dex_reports WHERE dxrlog_report_timestamp > $1;", deleteFromDate,
                           "DeleteReportsFromDate");
}

bool TLmrLogDatabaseHandler::DeleteUXReport(const std::string& reportName, TDateTime reportTimestamp) {
  try {
    pqxx::work tx(FLmrLogDBConnRW.Conn());
    tx.exec_params("DELETE FROM log_dex_reports WHERE dxrlog_report_name = $1 and dxrlog_report_timestamp = $2;",
                   reportName, Ts(reportTimestamp));
    tx.commit();
    return true;
  } catch (const std::exception& e) {
    ReportException("DeleteUXReport", e);
    return false;
  }
}

// ---- Configuration history ----

bool TLmrLogDatabaseHandler::StoreComputerConfigDataInDB(const TLmrEvent& event) {
  try {
    std::string hwFriendly, swFriendly;
    try {
      THardwarePropsTableWrapper hw;
      std::string formatted, error;
      hw.PopulateHardwarePropsPrevTableFromNVP(event.FHardwareConfig, formatted, error);
      if (!error.empty()) throw std::runtime_error(error);
      const TPropsTable& t = hw.FHardwarePropsPrevTable;
      hwFriendly = PropValue(t, "Computer_Manufacturer") + " " + PropValue(t, "Computer_Model") + " " +
                   PropValue(t, "Computer_Memory");
    } catch (const std::exception& e) {
      hwFriendly.clear();
      ReportException("StoreComputerConfigDataInDB/HWFriendlyName:", e);
    }
    try {
      TSoftwarePropsTableWrapper sw;
      std::string formatted, error;
      sw.PopulateSoftwarePropsPrevTableFromNVP(event.FSoftwareConfig, formatted, error);
      if (!error.empty()) throw std::runtime_error(error);
      const TPropsTable& t = sw.FSoftwarePropsPrevTable;
      swFriendly = PropValue(t, "OS_Name") + " " + PropValue(t, "OS_Edition") + " Version: " +
                   PropValue(t, "OS_Major_Version") + "." + PropValue(t, "OS_Minor_Version") +
                   " Build: " + PropValue(t, "OS_Build_No");
    } catch (const std::exception& e) {
      swFriendly.clear();
      ReportException("StoreComputerConfigDataInDB/SWFriendlyName:", e);
    }

    const bool hwChanged = !event.FHardwareConfigDiffs.empty();
    const bool swChanged = !event.FSoftwareConfigDiffs.empty();
    if (!hwChanged && !swChanged) return true;

    // One transaction: a failed store leaves nothing behind, so storing again after it gives one row.
    const char* stage = "StoreComputerConfigDataInDB/Insert1 Warning: Insert failed: ";
    try {
      pqxx::work tx(FLmrLogDBConnRW.Conn());
      tx.exec_params(
          "INSERT INTO log_computer_config_changes (conflog_config_change_timestamp, conflog_computer_domain_name, "
          "conflog_computer_name, conflog_hardware_config_hash, conflog_hardware_config, "
          "conflog_hardware_config_diffs, conflog_software_config_hash, conflog_software_config, "
          "conflog_software_config_diffs) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
          Ts(event.FEventTime), event.FComputerDomainName, event.FComputerName, event.FHardwareConfigHash,
          event.FHardwareConfig, event.FHardwareConfigDiffs, event.FSoftwareConfigHash, event.FSoftwareConfig,
          event.FSoftwareConfigDiffs);
      // Indexed once per hash and type; concurrent intake threads meet on the unique key.
      const auto insertIndex = [&](const char* type, const std::string& hash, const std::string& friendly,
                                   const std::string& config, const std::string& diffs, const std::string& prevHash) {
        tx.exec_params(
            "INSERT INTO log_computer_config_index (confxlog_config_hash, confxlog_config_type, "
            "confxlog_config_friendly_name, confxlog_config, confxlog_config_text, confxlog_config_diffs, "
            "confxlog_config_prev_hash) VALUES ($1, $2, $3, $4, $5, $6, $7) "
            "ON CONFLICT (confxlog_config_hash, confxlog_config_type) DO NOTHING",
            hash, type, friendly, config, ConfigNVPTextToSafeHTML(config), ConfigNVPTextToSafeHTML(diffs), prevHash);
      };
      if (hwChanged) {
        stage = "StoreComputerConfigDataInDB/Insert2 Warning: Insert failed: ";
        insertIndex("HW", event.FHardwareConfigHash, hwFriendly, event.FHardwareConfig, event.FHardwareConfigDiffs,
                    event.FHardwareConfigPrevHash);
      }
      if (swChanged) {
        stage = "StoreComputerConfigDataInDB/Insert3: Warning: Insert failed: ";
        insertIndex("SW", event.FSoftwareConfigHash, swFriendly, event.FSoftwareConfig, event.FSoftwareConfigDiffs,
                    event.FSoftwareConfigPrevHash);
      }
      tx.commit();
    } catch (const std::exception& e) {
      WriteErrorOrDiagnosticEntry(std::string(stage) + e.what(), etWarning, 1);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    ReportException("StoreComputerConfigDataInDB:", e);
    return true;
  }
}

bool TLmrLogDatabaseHandler::GetComputerConfigIndexRecord(const std::string& configHash,
                                                          TLogComputerConfigIndex& record) {
  pqxx::read_transaction tx(FLmrLogDBConnRO.Conn());
  pqxx::result r = tx.exec_params(
      "SELECT confxlog_id, confxlog_config_hash, confxlog_config_type, confxlog_config_friendly_name, "
      "confxlog_config, confxlog_config_text, confxlog_config_diffs, confxlog_config_prev_hash "
      "FROM log_computer_config_index WHERE confxlog_config_hash = $1 ORDER BY confxlog_id LIMIT 1",
      configHash);
  tx.commit();
  if (r.empty()) return false;
  const auto& row = r[0];
  auto text = [&](int i) { return row[i].is_null() ? std::string() : std::string(row[i].c_str()); };
  record.confxlog_id = row[0].as<int64_t>();
  record.confxlog_config_hash = text(1);
  record.confxlog_config_type = text(2);
  record.confxlog_config_friendly_name = text(3);
  record.confxlog_config = text(4);
  record.confxlog_config_text = text(5);
  record.confxlog_config_diffs = text(6);
  record.confxlog_config_prev_hash = text(7);
  return true;
}

void TLmrLogDatabaseHandler::RetrieveTableValueByKey(const std::map<std::string, std::string>& table,
                                                     const std::string& key, std::string& value) {
  auto it = table.find(key);
  value = it == table.end() ? std::string() : it->second;
}

// ---- Purges ----

bool TLmrLogDatabaseHandler::PurgeOldUXEventsLogTables(TDateTime purgeToDate) {
  // The record of loaded staging files is kept as long as the events it guards: both go in one
  // transaction.
  const char* routine = "PurgeOldUXEventsLogTables.log_dex_loaded_files";
  try {
    pqxx::work tx(FLmrLogDBConnRW.Conn());
    tx.exec_params("DELETE FROM log_dex_loaded_files WHERE lfile_loaded_time < $1;", Ts(purgeToDate));
    routine = "PurgeOldUXEventsLogTables.log_dex_events";
    tx.exec_params("DELETE FROM log_dex_events WHERE lfue_event_time < $1;", Ts(purgeToDate));
    tx.commit();
    return true;
  } catch (const std::exception& e) {
    ReportException(routine, e);
    return false;
  }
}

bool TLmrLogDatabaseHandler::PurgeOldComputerConfigLogTables(TDateTime purgeToDate) {
  return ExecDateStatement("DELETE FROM log_computer_config_changes WHERE conflog_config_change_timestamp < $1;",
                           purgeToDate, "PurgeOldComputerConfigLogTables.log_computer_config_changes");
}

bool TLmrLogDatabaseHandler::PurgeOldAlertTables(TDateTime purgeToDate) {
  return ExecDateStatement("DELETE FROM log_dex_alerts WHERE uxalog_alert_timestamp < $1;", purgeToDate,
                           "PurgeOldAlertTables.log_dex_alerts");
}

bool TLmrLogDatabaseHandler::PurgeOldReportTables(TDateTime purgeToDate) {
  return ExecDateStatement("DELETE FROM log_dex_reports WHERE dxrlog_report_timestamp < $1;", purgeToDate,
                           "PurgeOldReportTables.log_dex_reports");
}

bool TLmrLogDatabaseHandler::PurgeOldUXSummaries(TDateTime purgeToDate) {
  return ExecDateStatement("DELETE FROM summary_dex_metrics WHERE sument_time_period_start < $1;", purgeToDate,
                           "PurgeOldUXSummaries");
}

bool TLmrLogDatabaseHandler::ClearCurrentLogTables() {
  bool ok = true;
  for (const char* table : {"log_computer_config_changes", "log_computer_config_index", "log_dex_alerts",
                            "log_dex_events", "log_dex_reports", "summary_dex_metrics"})
    ok = ClearCurrentLogTable(table) && ok;
  return ok;
}

bool TLmrLogDatabaseHandler::ClearCurrentLogTable(const std::string& tableName) {
  static const char* const kTables[] = {"log_computer_config_changes", "log_computer_config_index", "log_dex_alerts",
                                        "log_dex_events", "log_dex_reports", "summary_dex_metrics"};
  try {
    bool known = false;
    for (const char* t : kTables) known = known || tableName == t;
    if (!known) throw std::invalid_argument("Not a log table: " + tableName);
    pqxx::work tx(FLmrLogDBConnRW.Conn());
    tx.exec("TRUNCATE " + tableName);
    tx.commit();
    return true;
  } catch (const std::exception& e) {
    ReportException("ClearCurrentLogTables", e);
    return false;
  }
}

}  // namespace lmr
