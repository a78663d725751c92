#include "LmrAlertCheckThread.h"

#include <charconv>
#include <cmath>
#include <set>

#include <pqxx/pqxx>

#include "ConfigServer.h"
#include "ConfigValueConv.h"
#include "Debug.h"
#include "LmrHTMLReportExpander.h"
#include "LmrLib.h"
#include "LmrDBConnection.h"
#include "LmrLogDatabaseHandler.h"
#include "PeriodScheduler.h"

namespace lmr {

namespace {

std::string LocalText(TDateTime utc) { return configvalue::FormatDateTimeText(UTCToLocalDateTime(utc)); }

// Decimal number with "." whatever the locale; false when the whole text is not one.
bool ParseDecimal(const std::string& text, double& value) {
  std::string t = text::Trim(text);
  if (t.empty()) return false;
  const char* first = t.data();
  if (*first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), value);
  return ec == std::errc() && ptr == t.data() + t.size() && std::isfinite(value);
}

}  // namespace

int64_t CalcEventCountThreshold(const std::string& thresholdText, int64_t periodEventCount) {
  std::string t = text::Trim(thresholdText);
  if (!t.empty() && t.back() == '%') {
    double percent = 0;
    if (!ParseDecimal(t.substr(0, t.size() - 1), percent)) percent = 1;
    if (percent <= 0) percent = 1;
    if (percent > 100) percent = 100;
    // Halves go to the even neighbour.
    double v = std::nearbyint(static_cast<double>(periodEventCount) * percent / 100.0);
    int64_t threshold = static_cast<int64_t>(v);
    return threshold <= 0 ? 1 : threshold;
  }
  int64_t n = 0;
  if (!configvalue::TryStrToInt64(t, n)) n = 1;
  return n;
}

int64_t CalcTriageScore(int severityLevel, const TDatasetStatsAndValues& s) {
  return severityLevel + (s.MatchedEventCount > 1) + (s.NoOfUsersAffected > 1) + (s.NoOfDesktopAppsAffected > 1) +
         (s.NoOfWebAppsAffected > 1);
}

std::string BuildAlertText(const std::string& description, int64_t threshold, int64_t actual, TDateTime periodEnd,
                           TDateTime periodStart) {
  std::string t = text::ReplaceTextIgnoreCase(description, "$AlertThresholdValue$", std::to_string(threshold));
  t = text::ReplaceTextIgnoreCase(t, "$AlertActualValue$", std::to_string(actual));
  t = text::ReplaceTextIgnoreCase(t, "$PeriodStart$", DateTimeToSQLString(periodStart));
  t = text::ReplaceTextIgnoreCase(t, "$PeriodEnd$", DateTimeToSQLString(periodEnd));
  return t;
}

void TSlowAlertChecks::Add(int64_t id) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FIds.insert(id).second) ++FVersion;
}

bool TSlowAlertChecks::Contains(int64_t id) const {
  std::lock_guard<std::mutex> lock(FLock);
  return FIds.count(id) > 0;
}

bool TSlowAlertChecks::Empty() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FIds.empty();
}

uint64_t TSlowAlertChecks::Version() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FVersion;
}

void TSlowAlertChecks::Touch() {
  std::lock_guard<std::mutex> lock(FLock);
  ++FVersion;
}

TLmrAlertCheckThread::TLmrAlertCheckThread(pqxx::connection_base& configConn, TLmrLogDatabaseHandler& logHandler,
                                           TConfigServer& serverProps, const platform::IClock& clock,
                                           TStagingWatch staging)
    : FConfigConn(configConn),
      FLogHandler(logHandler),
      FServerProps(serverProps),
      FClock(clock),
      FDefinitions(std::make_unique<TConfigLmrAlertCheckDefinitions>(configConn)),
      FStaging(std::move(staging)),
      FSettleSeconds(PeriodSettleSeconds(serverProps, configConn)) {}

void TLmrAlertCheckThread::SetLane(std::shared_ptr<TSlowAlertChecks> slow, bool secondLane,
                                   int firstLaneTimeoutMs) {
  FSlow = std::move(slow);
  FSecondLane = secondLane;
  FFirstLaneTimeoutMs = firstLaneTimeoutMs;
  FSlowVersion = FSlow ? FSlow->Version() : 0;
}

TDateTime TLmrAlertCheckThread::NowUTC() const { return ConvEpochTimeMilliToUTCDateTime(FClock.NowUtcMs()); }

void TLmrAlertCheckThread::RunOneCycle() {
  try {
    // One-shot request: read from the table each cycle.
    TDateTime start = FServerProps.GetPropertyAsDateTimeFromDB("DBServiceRecalcAlertsStartDate", 0);
    if (FServerProps.GetPropertyAsBooleanFromDB("DBServiceRecalcAlerts", false)) {
      if (!FServerProps.FindProperty("DBServiceRecalcAlerts")) FServerProps.Refresh();
      FServerProps.SetPropertyAsBoolean("DBServiceRecalcAlerts", false);
      RecalcAndReplaceUXAlertsData(start);
    }
  } catch (const std::exception& e) {
    ReportFailure("TLmrAlertCheckThread.Execute",
                  std::string("Reading config properties LmrConfigDatabase ") + e.what());
  }
  ExecuteLmrAlertCheckRoutine();
}

void TLmrAlertCheckThread::RecalcAndReplaceUXAlertsData(TDateTime start) {
  try {
    FRecalculatingAndReplacingUXAlerts = true;
    if (start == 0) start = NowUTC();
    WriteErrorOrDiagnosticEntry("Starting recalculating and replacing UX Alerts from: " + LocalText(start), etWarning,
                                1);
    TDateTime from = TruncateToHour(start);
    for (const auto& [id, d] : FDefinitions->Definitions()) FDefinitions->UpdateConfigEntryLastCheckTime(*d, from);
    FLogHandler.DeleteUXAlertsFromDate(from);
    if (FSlow) FSlow->Touch();
  } catch (const std::exception& e) {
    ReportException("RecalcAndReplaceUXAlertsData", e);
  }
}

void TLmrAlertCheckThread::ExecuteLmrAlertCheckRoutine() {
  try {
    TDateTime now = NowUTC();
    // Only periods whose events are in.
    const TDateTime horizon = SettledHorizon(now, FSettleSeconds, FStaging);
    if (FSlow && FSecondLane && FSlow->Version() != FSlowVersion) {
      // Checks handed over since, as the first lane left them.
      FSlowVersion = FSlow->Version();
      FDefinitions->LoadFromDBTable();
    }
    for (int64_t id : FDefinitions->IDList()) {
      if (FSlow && FSlow->Contains(id) != FSecondLane) continue;
      TConfigLmrAlertCheckDefinition* d = FDefinitions->Find(id);
      if (!d || !d->confacheck_enabled) continue;
      if (IsUnsetCheckTime(d->confacheck_last_check_time)) d->confacheck_last_check_time = now;
      if (d->confacheck_check_frequency == 0) {
        WriteErrorOrDiagnosticEntry("ConfigLmrAlertCheckDefinitions Config Error: Zero Frequency Entry Name: " +
                                        d->confacheck_description + " Entry No: " + std::to_string(id),
                                    etWarning, 1);
        continue;
      }
      if (d->confacheck_check_frequency_unit.empty()) {
        WriteErrorOrDiagnosticEntry(
            "ConfigLmrAlertCheckDefinition. Config Error: Invalid Frequency Unit Entry Name: " +
                d->confacheck_description + " Entry No: " + std::to_string(id),
            etWarning, 1);
        continue;
      }
      TPeriodUnit unit = ParsePeriodUnit(d->confacheck_check_frequency_unit);
      if (unit == TPeriodUnit::Invalid) {
        // A faulty check is skipped; the ones after it still run.
        WriteErrorOrDiagnosticEntry(
            "ExecuteUXAlertChecks Error: Unrecognised time frequency unit: " + d->confacheck_check_frequency_unit,
            etError, 1);
        continue;
      }
      for (const TPeriod& p : DuePeriods(d->confacheck_last_check_time, horizon, unit, d->confacheck_check_frequency)) {
        if (++FPeriodCounter > 100) {
          FPeriodCounter = 0;
          WriteErrorOrDiagnosticEntry("Info: Processing new alert check period: " + LocalText(p.Start) + " - " +
                                          LocalText(p.End) + " " + d->confacheck_description +
                                          " Entry No: " + std::to_string(id),
                                      etDiagnostic, 1);
        }
        // A period whose SQL or store failed is evaluated again on the next cycle.
        if (!ProcessLmrAlertCheck(*d, p.End, p.Start)) {
          if (FRanPastFirstLane) {
            FSlow->Add(id);
            WriteErrorOrDiagnosticEntry("ExecuteUXAlertChecks Warning: Alert check runs longer than " +
                                            std::to_string(FFirstLaneTimeoutMs) +
                                            " ms, it goes on apart from the others: " + d->confacheck_description +
                                            " Entry No: " + std::to_string(id),
                                        etWarning, 1);
          }
          break;
        }
        if (!FDefinitions->UpdateConfigEntryLastCheckTime(*d, p.End)) break;
        if (!d->confacheck_enabled) break;
      }
    }
    if (FRecalculatingAndReplacingUXAlerts) {
      FRecalculatingAndReplacingUXAlerts = false;
      WriteErrorOrDiagnosticEntry("Completed recalculating and replacing UX Alerts", etWarning, 1);
    }
  } catch (const std::exception& e) {
    ReportException("ExecuteLmrAlertCheckRoutine", e);
  }
}

bool TLmrAlertCheckThread::ProcessLmrAlertCheck(TConfigLmrAlertCheckDefinition& definition, TDateTime periodEnd,
                                                TDateTime periodStart) {
  try {
    std::string alertText;
    TCheckResult r = ExecuteSQLForLmrAlertCheck(definition, alertText, periodEnd, periodStart);
    if (r == TCheckResult::Failed) return false;
    if (r == TCheckResult::NoAlert) return true;
    if (!ExecuteUXAlertCheckActions(definition, alertText, periodEnd, periodStart)) return false;
    if (definition.confacheck_only_fire_once) FDefinitions->UpdateConfigEntryEnabledFlag(definition, false);
    definition.confacheck_enabled = !definition.confacheck_only_fire_once && definition.confacheck_enabled;
    return true;
  } catch (const std::exception& e) {
    ReportException("ProcessLmrAlertCheck", e);
    return false;
  }
}

TLmrAlertCheckThread::TCheckResult TLmrAlertCheckThread::ExecuteSQLForLmrAlertCheck(
    const TConfigLmrAlertCheckDefinition& definition, std::string& alertText, TDateTime periodEnd,
    TDateTime periodStart) {
  try {
    alertText.clear();
    // Period placeholders and server properties (never a password).
    std::string sql;
    TLmrHTMLReportExpander::ExpandServerParameterNames(definition.confacheck_check_sql_or_function, FServerProps, sql,
                                                       periodEnd, periodStart);
    if (text::Trim(sql).empty()) return TCheckResult::Failed;
    if (!PopulateDatasetStats(sql, periodEnd, periodStart)) return TCheckResult::Failed;
    auto& s = FDatasetStatsAndValues;
    if (s.MatchedEventCount == 0) return TCheckResult::NoAlert;
    int64_t threshold = CalcEventCountThreshold(definition.confacheck_alert_event_count_threshold, s.PeriodEventCount);
    s.EventCountThresholdNo = threshold;
    UOutputDebugString("MatchedEventCount: " + std::to_string(s.MatchedEventCount) +
                       " EventCountThresholdNo: " + std::to_string(threshold));
    if (s.MatchedEventCount < threshold) return TCheckResult::NoAlert;
    WriteErrorOrDiagnosticEntry("ExecuteSQLForLmrAlertCheck SQL query \"" + sql + "\" produced a value of: " +
                                    std::to_string(s.MatchedEventCount) +
                                    " which exceeds the alert threshold of: " + std::to_string(threshold),
                                etDiagnostic, 1);
    alertText = BuildAlertText(definition.confacheck_description, threshold, s.MatchedEventCount, periodEnd,
                               periodStart);
    return TCheckResult::Alert;
  } catch (const std::exception& e) {
    ReportException("ExecuteSQLForLmrEventFilter", e);
    return TCheckResult::Failed;
  }
}

pqxx::connection_base& TLmrAlertCheckThread::UserSqlConn() {
  return FUserSqlConn ? FUserSqlConn() : FLogHandler.FLmrLogDBConnRW.Conn();
}

bool TLmrAlertCheckThread::PopulateDatasetStats(const std::string& sql, TDateTime periodEnd, TDateTime periodStart) {
  FDatasetStatsAndValues = TDatasetStatsAndValues{};
  FRanPastFirstLane = false;
  const bool firstLane = FSlow && !FSecondLane && FFirstLaneTimeoutMs > 0 &&
                         (FStatementTimeoutMs <= 0 || FFirstLaneTimeoutMs < FStatementTimeoutMs);
  try {
    auto& s = FDatasetStatsAndValues;
    pqxx::result rows;
    try {
      rows = RunAdminQuery(UserSqlConn(), sql, firstLane ? FFirstLaneTimeoutMs : FStatementTimeoutMs);
    } catch (const pqxx::sql_error& e) {
      // Cancelled by the first lane's time-out: the second lane takes the check. A stop cancels
      // with the same code, but then the connection throws.
      if (firstLane && e.sqlstate() == "57014") {
        UserSqlConn();
        FRanPastFirstLane = true;
        return false;
      }
      throw;
    }
    if (rows.empty()) return true;
    s.MatchedEventCount = static_cast<int64_t>(rows.size());
    auto users = rows.column_number("lfue_logon_id");
    auto exes = rows.column_number("lfue_exe_name");
    auto urls = rows.column_number("lfue_url_root");
    std::set<std::string> userSet, exeSet, urlSet;
    auto collect = [](const pqxx::field& f, std::set<std::string>& out) {
      if (f.is_null()) return;
      std::string v = text::LowerCase(f.c_str());
      if (!v.empty()) out.insert(v);
    };
    for (const auto& row : rows) {
      collect(row[users], userSet);
      collect(row[exes], exeSet);
      collect(row[urls], urlSet);
    }
    int64_t minutes = (DateTimeToEpochMilli(periodEnd) - DateTimeToEpochMilli(periodStart)) / 60000;
    s.MatchedEventsPerMinute =
        minutes > 0 ? static_cast<float>(static_cast<double>(s.MatchedEventCount) / static_cast<double>(minutes)) : 1.0f;
    s.PeriodEventCount = FLogHandler.GetTotalEventCount(periodStart, periodEnd);
    s.TotalNoOfUsers = FLogHandler.GetTotalUserCount(periodStart, periodEnd);
    s.TotalNoOfDesktopApps = FLogHandler.GetTotalDesktopAppCount(periodStart, periodEnd);
    s.TotalNoOfWebApps = FLogHandler.GetTotalWebAppCount(periodStart, periodEnd);
    s.NoOfUsersAffected = static_cast<int64_t>(userSet.size());
    s.NoOfDesktopAppsAffected = static_cast<int64_t>(exeSet.size());
    s.NoOfWebAppsAffected = static_cast<int64_t>(urlSet.size());
    return true;
  } catch (const std::exception& e) {
    ReportException("PopulateDatasetStats", e);
    return false;
  }
}

bool TLmrAlertCheckThread::ExecuteUXAlertCheckActions(const TConfigLmrAlertCheckDefinition& definition,
                                                      const std::string& alertText, TDateTime periodEnd,
                                                      TDateTime periodStart) {
  try {
    const auto& s = FDatasetStatsAndValues;
    TUXAlertLogEntry e;
    e.uxalog_alert_timestamp = periodEnd;
    e.uxalog_alert_local_timestamp = periodEnd + GetTimeZoneBiasInt() / 24.0;
    e.uxalog_alert_name = definition.confacheck_alert_name;
    e.uxalog_alert_text = alertText;
    int level = 1;
    GetSeverityName(definition.confacheck_alert_base_severity_level, level, e.uxalog_severity_level_text);
    e.uxalog_severity_level = level;
    e.uxalog_no_of_users_affected = static_cast<int32_t>(s.NoOfUsersAffected);
    e.uxalog_no_of_desktop_apps_affected = static_cast<int32_t>(s.NoOfDesktopAppsAffected);
    e.uxalog_no_of_web_apps_affected = static_cast<int32_t>(s.NoOfWebAppsAffected);
    e.uxalog_total_no_of_events = static_cast<int32_t>(s.PeriodEventCount);
    e.uxalog_total_no_of_users = static_cast<int32_t>(s.TotalNoOfUsers);
    e.uxalog_total_no_of_desktop_apps = static_cast<int32_t>(s.TotalNoOfDesktopApps);
    e.uxalog_total_no_of_web_apps = static_cast<int32_t>(s.TotalNoOfWebApps);
    e.uxalog_alert_event_count = static_cast<float>(s.MatchedEventCount);
    e.uxalog_alert_event_count_threshold = static_cast<float>(s.EventCountThresholdNo);
    e.uxalog_alert_events_per_minute = s.MatchedEventsPerMinute;
    e.uxalog_alert_check_period_start = periodStart;
    e.uxalog_alert_check_period_end = periodEnd;
    e.uxalog_triage_score = CalcTriageScore(level, s);
    FLogHandler.StoreUXAlertLogEntry(e);
    return true;
  } catch (const std::exception& e) {
    ReportException("ExecuteUXAlertCheckActions", e);
    return false;
  }
}

}  // namespace lmr
