#include "ConfigGridsColumns.h"

#include <filesystem>

#include "LmrLib.h"
#include "LmrLibSystem.h"
#include "LmrNumberParse.h"

namespace lmr {

using namespace text;

namespace {

using T = TConfigColumnType;

TConfigGridColumn Col(std::string field, T type, int length = 0) {
  TConfigGridColumn c;
  c.Field = std::move(field);
  c.Type = type;
  c.Length = length;
  return c;
}
TConfigGridColumn ReadOnly(TConfigGridColumn c) {
  c.ReadOnly = true;
  return c;
}
TConfigGridColumn Hidden(TConfigGridColumn c) {
  c.Hidden = true;
  c.ReadOnly = true;
  return c;
}
TConfigGridColumn Pick(TConfigGridColumn c, std::vector<std::string> values, bool forced) {
  c.PickList = std::move(values);
  c.ForcedPick = forced;
  return c;
}
TConfigGridColumn Click(TConfigGridColumn c, std::string editor) {
  c.ClickEditor = std::move(editor);
  return c;
}
TConfigGridColumn NoHtml(TConfigGridColumn c) {
  c.HtmlNotRendered = true;
  return c;
}

const std::vector<std::string> kUnits = {"minute", "hour", "day", "week", "month", "year"};

std::vector<TConfigGrid> BuildGrids() {
  std::vector<TConfigGrid> grids;
  {
    TConfigGrid g;
    g.TabId = "tabAlertConfig";
    g.Caption = "Alert Config.";
    g.GridName = "UniDBGridUXScheduledAlertChecksConfig";
    g.Table = "config_dex_alert_check_definitions";
    g.IdField = "confacheck_id";
    g.Columns = {ReadOnly(Col("confacheck_id", T::Integer)),
                 Col("confacheck_enabled", T::Boolean),
                 Col("confacheck_alert_name", T::Text, 255),
                 Col("confacheck_description", T::Text, 1024),
                 Col("confacheck_only_fire_once", T::Boolean),
                 Col("confacheck_check_frequency", T::Integer),
                 Pick(Col("confacheck_check_frequency_unit", T::Text, 32), kUnits, true),
                 Col("confacheck_last_check_time", T::TimeStamp),
                 Click(Col("confacheck_check_sql_or_function", T::Text, 1024), "sql"),
                 Col("confacheck_alert_action_sql_or_function", T::Text, 2048),
                 NoHtml(Col("confacheck_alert_event_count_threshold", T::Text, 32)),
                 Pick(Col("confacheck_alert_base_severity_level", T::Integer), {"1", "2", "3", "4", "5"}, false)};
    g.NewRowDefaults = {{"confacheck_enabled", false}, {"confacheck_alert_name", "NEW_ALERT"}};
    g.DuplicateFields = {"confacheck_enabled",
                         "confacheck_only_fire_once",
                         "confacheck_alert_name",
                         "confacheck_description",
                         "confacheck_check_frequency",
                         "confacheck_check_frequency_unit",
                         "confacheck_last_check_time",
                         "confacheck_check_sql_or_function",
                         "confacheck_alert_event_count_threshold",
                         "confacheck_alert_base_severity_level",
                         "confacheck_alert_action_sql_or_function"};
    grids.push_back(std::move(g));
  }
  {
    TConfigGrid g;
    g.TabId = "tabSummaryConfig";
    g.Caption = "Summary Config.";
    g.GridName = "UniDBGridSummaryConfig";
    g.Table = "config_dex_summary_definitions";
    g.IdField = "confsum_id";
    g.Columns = {Col("confsum_id", T::Integer),
                 Col("confsum_enabled", T::Boolean),
                 Col("confsum_summary_name", T::Text, 255),
                 NoHtml(Pick(Col("confsum_summary_type", T::Text, 255), {"Rolling", "Periodic"}, false)),
                 Col("confsum_summary_entity_type", T::Text, 45),
                 Col("confsum_summary_entity_name_match", T::Text, 1024),
                 Col("confsum_summary_description", T::Text, 1024),
                 Col("confsum_summary_frequency_unit", T::Text, 32),
                 Col("confsum_summary_period_start", T::TimeStamp),
                 Col("confsum_summary_period_end", T::TimeStamp),
                 Col("confsum_summary_use_local_time", T::Boolean),
                 Col("confsum_summary_count", T::Integer),
                 Col("confsum_summary_last_summary_time", T::TimeStamp)};
    g.NewRowDefaults = {{"confsum_enabled", false}, {"confsum_summary_name", "NEW_SUMMARY"}};
    g.DuplicateFields = {"confsum_enabled",
                         "confsum_summary_name",
                         "confsum_summary_type",
                         "confsum_summary_entity_type",
                         "confsum_summary_entity_name_match",
                         "confsum_summary_description",
                         "confsum_summary_frequency_unit",
                         "confsum_summary_period_start",
                         "confsum_summary_period_end",
                         "confsum_summary_use_local_time",
                         "confsum_summary_count",
                         "confsum_summary_last_summary_time"};
    grids.push_back(std::move(g));
  }
  {
    TConfigGrid g;
    g.TabId = "tabRecipientConfig";
    g.Caption = "Recipient Config.";
    g.GridName = "UniDBGridRecipientConfig";
    g.Table = "config_recipient_check_definitions";
    g.IdField = "confrecip_id";
    g.Columns = {ReadOnly(Col("confrecip_id", T::Integer)),
                 Col("confrecip_enabled", T::Boolean),
                 Col("confrecip_recipient_name", T::Text, 255),
                 Col("confrecip_recipient_email_addresses", T::Text, 1024),
                 Col("confrecip_recipient_cc_email_addresses", T::Text, 1024),
                 Col("confrecip_alert_and_report_name_match_list", T::Text, 2048),
                 Col("confrecip_last_email_sent", T::TimeStamp),
                 Col("confrecip_check_frequency", T::Integer),
                 Col("confrecip_check_frequency_unit", T::Text, 32),
                 Col("confrecip_last_check_time", T::TimeStamp),
                 ReadOnly(Col("confrecip_entry_last_changed", T::TimeStamp))};
    g.NewRowDefaults = {{"confrecip_enabled", false}, {"confrecip_recipient_name", "NEW_RECIPIENT"}};
    g.DuplicateFields = {"confrecip_enabled",
                         "confrecip_recipient_name",
                         "confrecip_recipient_email_addresses",
                         "confrecip_recipient_cc_email_addresses",
                         "confrecip_alert_and_report_name_match_list",
                         "confrecip_last_email_sent",
                         "confrecip_check_frequency",
                         "confrecip_check_frequency_unit",
                         "confrecip_last_check_time"};
    grids.push_back(std::move(g));
  }
  {
    TConfigGrid g;
    g.TabId = "tabReportConfig";
    g.Caption = "Report Config.";
    g.GridName = "UniDBGridReportConfig";
    g.Table = "config_dex_report_writer_definitions";
    g.IdField = "confreport_id";
    g.Columns = {ReadOnly(Col("confreport_id", T::Integer)),
                 Col("confreport_enabled", T::Boolean),
                 Col("confreport_report_name", T::Text, 255),
                 Col("confreport_report_description", T::Text, 1024),
                 Click(Col("confreport_report_template_name", T::Text, 1024), "template"),
                 Col("confreport_event_count_query", T::Text, 1024),
                 Col("confreport_report_if_no_data", T::Boolean),
                 Col("confreport_only_fire_once", T::Boolean),
                 Col("confreport_check_frequency", T::Integer),
                 Pick(Col("confreport_check_frequency_unit", T::Text, 32), kUnits, true),
                 Col("confreport_last_check_time", T::TimeStamp)};
    g.DuplicateFields = {"confreport_enabled",
                         "confreport_report_name",
                         "confreport_report_description",
                         "confreport_report_template_name",
                         "confreport_event_count_query",
                         "confreport_report_if_no_data",
                         "confreport_only_fire_once",
                         "confreport_check_frequency",
                         "confreport_check_frequency_unit",
                         "confreport_last_check_time"};
    grids.push_back(std::move(g));
  }
  {
    TConfigGrid g;
    g.TabId = "tabServerConfig";
    g.Caption = "Server Config.";
    g.GridName = "UniDBGridServerConfig";
    g.Table = "config_server";
    g.IdField = "configsvr_id";
    g.SectionField = "configsvr_prop_section";
    g.TypeField = "configsvr_prop_type";
    g.Columns = {Hidden(Col("configsvr_id", T::Integer)),
                 Col("configsvr_enabled", T::Boolean),
                 ReadOnly(Col("configsvr_prop_section", T::Text, 64)),
                 ReadOnly(Col("configsvr_prop_name", T::Text, 64)),
                 Click(Col("configsvr_prop_value", T::Text, 8192), "property"),
                 Hidden(Col("configsvr_prop_type", T::Text, 64)),
                 ReadOnly(Col("configsvr_prop_comment", T::Text, 1024))};
    g.CanInsertDelete = false;
    g.DeleteGuard = TDeleteGuard::None;
    grids.push_back(std::move(g));
  }
  {
    TConfigGrid g;
    g.TabId = "tabEndpointConfig";
    g.Caption = "Endpoint Config.";
    g.GridName = "UniDBGridEndpointConfig";
    g.Table = "config_endpoint";
    g.IdField = "configep_id";
    g.SectionField = "configep_prop_section";
    g.TypeField = "configep_prop_type";
    g.Columns = {Hidden(Col("configep_id", T::Integer)),
                 Col("configep_enabled", T::Boolean),
                 ReadOnly(Col("configep_prop_section", T::Text, 64)),
                 ReadOnly(Col("configep_prop_name", T::Text, 64)),
                 Hidden(Col("configep_prop_type", T::Text, 64)),
                 Click(Col("configep_prop_value", T::Text, 1024), "property"),
                 ReadOnly(Col("configep_prop_comment", T::Text, 1024))};
    g.CanInsertDelete = false;
    g.Endpoint = true;
    g.DeleteGuard = TDeleteGuard::None;
    grids.push_back(std::move(g));
  }
  {
    TConfigGrid g;
    g.TabId = "tabBulkExportConfig";
    g.Caption = "Bulk Export Config.";
    g.GridName = "UniDBGridBulkExportConfig";
    g.Table = "config_bulk_export_props";
    g.IdField = "confbexprop_id";
    g.Columns = {Col("confbexprop_id", T::Integer),
                 Col("confbexprop_name", T::Text, 1024),
                 Col("confbexprop_enabled", T::Boolean),
                 Col("confbexprop_folder", T::Text, 1024),
                 Col("confbexprop_folder_max_files", T::Integer),
                 Col("confbexprop_update_interval", T::Integer),
                 Col("confbexprop_file_name_template", T::Text, 8190),
                 Col("confbexprop_data_type", T::Text, 8190),
                 Col("confbexprop_data_format", T::Text, 255)};
    g.DeleteGuard = TDeleteGuard::LastRowOrMain;
    g.NewRowDefaults = {{"confbexprop_enabled", false},
                        {"confbexprop_name", "NEW_EXPORT"},
                        {"confbexprop_folder", ""},  // NewRowDefaults(): in the data folder
                        {"confbexprop_folder_max_files", 1000},
                        {"confbexprop_data_format", "CSV"},
                        {"confbexprop_update_interval", 5}};
    g.DuplicateFields = {"confbexprop_enabled",          "confbexprop_name",           "confbexprop_folder",
                         "confbexprop_folder_max_files", "confbexprop_update_interval", "confbexprop_file_name_template",
                         "confbexprop_data_type",        "confbexprop_data_format"};
    grids.push_back(std::move(g));
  }
  return grids;
}

std::map<std::string, std::string> BuildDictionary() {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"confacheck_id", "ID"},
      {"confacheck_enabled", "Enabled"},
      {"confacheck_alert_name", "Alert Name"},
      {"confacheck_description", "Description"},
      {"confacheck_only_fire_once", "Run Once"},
      {"confacheck_check_frequency", "Check Frequency"},
      {"confacheck_check_frequency_unit", "Check Frequency Unit"},
      {"confacheck_last_check_time", "Last Check Time"},
      {"confacheck_check_sql_or_function", "Check SQL"},
      {"confacheck_alert_action_sql_or_function", "Action SQL"},
      {"confacheck_alert_event_count_threshold", "Alert Event Count Threshold"},
      {"confacheck_alert_base_severity_level", "Alert Severity Level"},
      {"confsum_id", "ID"},
      {"confsum_enabled", "Enabled"},
      {"confsum_summary_name", "Summary Name"},
      {"confsum_summary_type", "Summary Type"},
      {"confsum_summary_entity_type", "Entity Type"},
      {"confsum_summary_entity_name_match", "Entity Name Filter"},
      {"confsum_summary_description", "Description"},
      {"confsum_summary_frequency_unit", "Frequency Unit"},
      {"confsum_summary_period_start", "Period Start Time"},
      {"confsum_summary_period_end", "Period End Time"},
      {"confsum_summary_use_local_time", "Use Local Time"},
      {"confsum_summary_count", "Execution Count"},
      {"confsum_summary_last_summary_time", "Last Summary"},
      {"confrecip_id", "ID"},
      {"confrecip_enabled", "Enabled"},
      {"confrecip_recipient_name", "Recipient Name"},
      {"confrecip_recipient_email_addresses", "Email Addresses"},
      {"confrecip_recipient_cc_email_addresses", "CC Email Addresses"},
      {"confrecip_alert_and_report_name_match_list", "Alert/Report Names"},
      {"confrecip_last_email_sent", "Last Email Sent"},
      {"confrecip_check_frequency", "Check Frequency"},
      {"confrecip_check_frequency_unit", "Check Frequency Unit"},
      {"confrecip_last_check_time", "Last Check Time"},
      {"confrecip_entry_last_changed", "Last Modified"},
      {"confreport_id", "ID"},
      {"confreport_enabled", "Enabled"},
      {"confreport_report_name", "Report Name"},
      {"confreport_report_description", "Description"},
      {"confreport_report_template_name", "Report Template|300"},
      {"confreport_event_count_query", "Event Count SQL"},
      {"confreport_report_if_no_data", "Report If Empty"},
      {"confreport_only_fire_once", "Run Once"},
      {"confreport_check_frequency", "Check Frequency"},
      {"confreport_check_frequency_unit", "Check Frequency Unit"},
      {"confreport_last_check_time", "Last Check Time"},
      {"configsvr_enabled", "Enabled"},
      {"configsvr_prop_section", "Section"},
      {"configsvr_prop_name", "Property Name"},
      {"configsvr_prop_value", "Property Value"},
      {"configsvr_prop_comment", "Comment"},
      {"configep_enabled", "Enabled"},
      {"configep_prop_section", "Section"},
      {"configep_prop_name", "Property Name"},
      {"configep_prop_value", "Property Value"},
      {"configep_prop_comment", "Comment"},
      {"confbexprop_id", "ID"},
      {"confbexprop_name", "Name"},
      {"confbexprop_enabled", "Enabled"},
      {"confbexprop_folder", "Folder"},
      {"confbexprop_folder_max_files", "Folder Max. Files"},
      {"confbexprop_update_interval", "Update Interval"},
  };
  std::map<std::string, std::string> dict;
  for (const auto& [field, caption] : entries) dict["en|" + field] = caption;
  return dict;
}

}  // namespace

const TConfigGridColumn* TConfigGrid::Column(const std::string& field) const {
  for (const auto& c : Columns)
    if (c.Field == field) return &c;
  return nullptr;
}

nlohmann::json NewRowDefaults(const TConfigGrid& grid) {
  nlohmann::json row = grid.NewRowDefaults;
  // The export folder lies in this machine's data folder (Windows: %ProgramData%\Lumarel\LmrData).
  if (row.contains("confbexprop_folder"))
    row["confbexprop_folder"] = (std::filesystem::path(GetSpecialFolderPath(CSIDL_COMMON_APPDATA)) / "Lumarel" /
                                 "LmrData" / "BulkExportNEW_EXPORT")
                                    .string();
  return row;
}

const std::vector<TConfigGrid>& ConfigGrids() {
  static const std::vector<TConfigGrid> grids = BuildGrids();
  return grids;
}

const TConfigGrid* FindConfigGrid(const std::string& tabId) {
  for (const auto& g : ConfigGrids())
    if (g.TabId == tabId) return &g;
  return nullptr;
}

const std::map<std::string, std::string>& LocalizationDictionary() {
  static const std::map<std::string, std::string> dict = BuildDictionary();
  return dict;
}

void LocalizeText(const std::string& fieldName, std::string& caption, int& width) {
  caption = fieldName;
  width = 0;
  const auto& dict = LocalizationDictionary();
  auto it = dict.find("en|" + LowerCase(fieldName));
  if (it == dict.end()) return;
  const std::string& entry = it->second;
  auto bar = entry.find('|');
  if (bar == std::string::npos) {
    caption = entry;
    return;
  }
  caption = entry.substr(0, bar);
  width = ParseNumberOr<int>(entry.substr(bar + 1), 0, TNumberText::Leading);
}

}  // namespace lmr
