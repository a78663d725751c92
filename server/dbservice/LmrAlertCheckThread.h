#pragma once
// Alert checks: each enabled check's SQL over every finished calendar period, an alert when the
// matched events reach the threshold.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "AdminSql.h"
#include "Clock.h"
#include "ConfigLmrAlertCheckDefinitions.h"
#include "LmrDateConvLib.h"
#include "PeriodSettle.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

class TConfigServer;
class TLmrLogDatabaseHandler;

struct TDatasetStatsAndValues {
  int64_t PeriodEventCount = 0;
  int64_t MatchedEventCount = 0;
  float MatchedEventsPerMinute = 0;
  int64_t TotalNoOfUsers = 0;
  int64_t TotalNoOfDesktopApps = 0;
  int64_t TotalNoOfWebApps = 0;
  int64_t NoOfUsersAffected = 0;
  int64_t NoOfDesktopAppsAffected = 0;
  int64_t NoOfWebAppsAffected = 0;
  int64_t EventCountThresholdNo = 0;
};

// "N" or "N%" of the period's events; see the alert checks' threshold rules.
int64_t CalcEventCountThreshold(const std::string& thresholdText, int64_t periodEventCount);
// Severity level plus one for each of: matched > 1, users > 1, desktop apps > 1, web apps > 1.
int64_t CalcTriageScore(int severityLevel, const TDatasetStatsAndValues& stats);
// The description with the threshold, actual value and period placeholders filled in.
std::string BuildAlertText(const std::string& description, int64_t threshold, int64_t actual, TDateTime periodEnd,
                           TDateTime periodStart);

// Alert checks run in two lanes. The first runs every check's SQL with at most this time-out; a
// check that runs past it is handed to the second lane, which runs only such checks, with the full
// time-out. A slow check so holds up no other check.
constexpr int kAlertFirstLaneTimeoutMs = 10000;

// The checks handed to the second lane (shared by both lanes' threads).
class TSlowAlertChecks {
public:
  void Add(int64_t id);
  bool Contains(int64_t id) const;
  bool Empty() const;
  // Moves on whenever a check is added or the first lane reset the checks' state (a recalculation):
  // the second lane then reads the definitions again.
  uint64_t Version() const;
  void Touch();

private:
  mutable std::mutex FLock;
  std::set<int64_t> FIds;
  uint64_t FVersion = 0;
};

// One cycle of the alert-check thread; the host calls RunOneCycle every 10 seconds.
class TLmrAlertCheckThread {
public:
  // configConn: the configuration database (definitions and the one-shot flags); logHandler: its
  // read-write connection runs the checks and stores the alerts. Not owned. Loads the definitions
  // and the settle time. A period is checked once its events are in (see PeriodSettle.h).
  TLmrAlertCheckThread(pqxx::connection_base& configConn, TLmrLogDatabaseHandler& logHandler,
                       TConfigServer& serverProps, const platform::IClock& clock, TStagingWatch staging = {});

  // The recalculation request (read fresh), then every due period of every check.
  void RunOneCycle();

  void ExecuteLmrAlertCheckRoutine();
  void RecalcAndReplaceUXAlertsData(TDateTime start);
  // True when the period is done (evaluated, alert stored when due); false to retry it later.
  bool ProcessLmrAlertCheck(TConfigLmrAlertCheckDefinition& definition, TDateTime periodEnd, TDateTime periodStart);
  enum class TCheckResult { NoAlert, Alert, Failed };
  TCheckResult ExecuteSQLForLmrAlertCheck(const TConfigLmrAlertCheckDefinition& definition, std::string& alertText,
                                          TDateTime periodEnd, TDateTime periodStart);
  bool PopulateDatasetStats(const std::string& sql, TDateTime periodEnd, TDateTime periodStart);
  bool ExecuteUXAlertCheckActions(const TConfigLmrAlertCheckDefinition& definition, const std::string& alertText,
                                  TDateTime periodEnd, TDateTime periodStart);

  TConfigLmrAlertCheckDefinitions& Definitions() { return *FDefinitions; }
  const TDatasetStatsAndValues& Stats() const { return FDatasetStatsAndValues; }
  void SetStatementTimeoutMs(int ms) { FStatementTimeoutMs = ms; }
  // The connection the definitions' own SQL runs on (the reader role's); unset: the log handler's.
  void SetUserSqlConnection(std::function<pqxx::connection_base&()> conn) { FUserSqlConn = std::move(conn); }
  int32_t SettleSeconds() const { return FSettleSeconds; }
  // Unset: one lane for all checks. firstLaneTimeoutMs applies to the first lane only.
  void SetLane(std::shared_ptr<TSlowAlertChecks> slow, bool secondLane,
               int firstLaneTimeoutMs = kAlertFirstLaneTimeoutMs);

private:
  TDateTime NowUTC() const;

  pqxx::connection_base& FConfigConn;
  TLmrLogDatabaseHandler& FLogHandler;
  TConfigServer& FServerProps;
  const platform::IClock& FClock;
  std::unique_ptr<TConfigLmrAlertCheckDefinitions> FDefinitions;
  TStagingWatch FStaging;
  int32_t FSettleSeconds = 0;
  TDatasetStatsAndValues FDatasetStatsAndValues;
  bool FRecalculatingAndReplacingUXAlerts = false;
  int FPeriodCounter = 0;
  int FStatementTimeoutMs = kAdminSqlTimeoutMs;
  std::function<pqxx::connection_base&()> FUserSqlConn;
  pqxx::connection_base& UserSqlConn();
  std::shared_ptr<TSlowAlertChecks> FSlow;
  bool FSecondLane = false;
  int FFirstLaneTimeoutMs = kAlertFirstLaneTimeoutMs;
  uint64_t FSlowVersion = 0;
  bool FRanPastFirstLane = false;  // the last check's SQL ran past the first lane's time-out
};

}  // namespace lmr
