#include "DEXAnalyserForms.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <pqxx/pqxx>

#include "DEXEventAnalysis.h"
#include "Debug.h"
#include "LmrLogDatabaseHandler.h"
#include "MainModule.h"
#include "WebServerModule.h"

namespace lmr {

using nlohmann::json;

namespace {

std::string SqlTimestamp(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
  return buf;
}

// Each selected event's keys and figures, the row both aggregations below add up.
std::string EventKeysSql(const std::string& where) {
  return "SELECT (COALESCE(lfue_computer_domain_name, '') || '\\' || COALESCE(lfue_computer_name, '')) COLLATE \"C\" "
         "AS ckey, (COALESCE(lfue_user_domain_name, '') || '\\' || COALESCE(lfue_username, '')) COLLATE \"C\" AS ukey, "
         "COALESCE(lfue_lmr_user_session_id, '') COLLATE \"C\" AS skey, COALESCE(lfue_exe_name, '') COLLATE \"C\" AS ekey, "
         "COALESCE(lfue_url_root, '') COLLATE \"C\" AS rkey, COALESCE(lfue_active_time, 0)::double precision AS active, "
         "COALESCE(lfue_user_wait_time, 0)::double precision AS wait, COALESCE(lfue_dxr, 0) AS dxr, "
         "COALESCE(lfue_cpu_bottleneck_detected, false) AS cpu, COALESCE(lfue_ram_bottleneck_detected, false) AS ram, "
         "COALESCE(lfue_disk_bottleneck_detected, false) AS disk, "
         "COALESCE(lfue_net_bottleneck_detected, false) AS net "
         "FROM view_dex_events WHERE lfue_event_type = 'ActiveTime' AND (" +
         where + ")";
}

// The "ActiveTime" events of `where` (over view_dex_events) added up per key in one pass (one row per
// key comes back): the events go to the one process that adds them up.
std::string EventAggregateSql(const std::string& where) {
  return "SELECT CASE WHEN GROUPING(ckey) = 0 THEN 'C' WHEN GROUPING(ukey) = 0 THEN 'U' "
         "WHEN GROUPING(skey) = 0 THEN 'S' WHEN GROUPING(ekey) = 0 THEN 'E' "
         "WHEN GROUPING(rkey) = 0 THEN 'R' ELSE 'A' END AS kind, "
         "COALESCE(ckey, ukey, skey, ekey, rkey, '') AS key, count(*) AS n, sum(active) AS active, "
         "sum(wait) AS wait, max(dxr) AS dmax, min(dxr) AS dmin, count(*) FILTER (WHERE cpu) AS cpu, "
         "count(*) FILTER (WHERE ram) AS ram, count(*) FILTER (WHERE disk) AS disk, "
         "count(*) FILTER (WHERE net) AS net FROM (" +
         EventKeysSql(where) + ") e GROUP BY GROUPING SETS ((ckey), (ukey), (skey), (ekey), (rkey), ())";
}

// The same figures where reading the events costs more than adding them up: each event stands once
// for each of its keys (kind 'C', 'U', 'S', 'E', 'R' and 'A' for all), so that one plain grouping
// adds them up and parallel workers each add up the events they read and hand on one row per key.
std::string EventKeyAggregateSql(const std::string& where) {
  return "SELECT k.kind, k.key, count(*) AS n, sum(active) AS active, sum(wait) AS wait, max(dxr) AS dmax, "
         "min(dxr) AS dmin, count(*) FILTER (WHERE cpu) AS cpu, count(*) FILTER (WHERE ram) AS ram, "
         "count(*) FILTER (WHERE disk) AS disk, count(*) FILTER (WHERE net) AS net FROM (" +
         EventKeysSql(where) +
         ") e CROSS JOIN LATERAL (VALUES ('C', ckey), ('U', ukey), ('S', skey), ('E', ekey), ('R', rkey), "
         "('A', '' COLLATE \"C\")) k(kind, key) GROUP BY k.kind, k.key";
}

// A transaction for the analysers' aggregations.
void BeginAnalysis(pqxx::work& tx) {
  // Keys are grouped byte-wise (the same groups as their collation gives, far cheaper); the plan
  // is not worth compiling; the events are read by parallel workers wherever the plan allows, and
  // the pages of a bitmap scan not in memory are asked of the disk many at a time.
  tx.exec("SET LOCAL jit = off");
  tx.exec("SET LOCAL work_mem = '64MB'");
  tx.exec("SET LOCAL max_parallel_workers_per_gather = 4");
  tx.exec("SET LOCAL parallel_setup_cost = 0");
  tx.exec("SET LOCAL parallel_tuple_cost = 0.001");
  tx.exec("SET LOCAL effective_io_concurrency = 64");
}

// Aggregated rows (kind, key, n, active, wait, dmax, dmin, cpu, ram, disk, net) into the analysis;
// the database answers one row per key, however many events it added up.
template <typename... Args>
void AddAggregates(pqxx::work& tx, const std::string& sql, TLmrDEXEventAnalysis& analysis, Args&&... args) {
  pqxx::result r = tx.exec_params(sql, std::forward<Args>(args)...);
  for (const auto& row : r) {
    TEventAggregate a;
    a.count = row[2].is_null() ? 0 : row[2].as<int64_t>();
    if (a.count <= 0) continue;
    a.totalUserActiveTime = row[3].as<double>(0);
    a.totalUserWaitTime = row[4].as<double>(0);
    a.dxrMax = row[5].as<float>(0);
    a.dxrMin = row[6].as<float>(0);
    a.CPUBottlenecks = row[7].as<int64_t>(0);
    a.RAMBottlenecks = row[8].as<int64_t>(0);
    a.DiskBottlenecks = row[9].as<int64_t>(0);
    a.NetBottlenecks = row[10].as<int64_t>(0);
    analysis.AddAggregate(row[0].c_str()[0], row[1].c_str(), a);
  }
}

template <typename... Args>
void RunAnalysis(TUniMainModule& module, const std::string& sql, TLmrDEXEventAnalysis& analysis, Args&&... args) {
  pqxx::work tx(module.LmrLogDBConnRO.Conn());
  BeginAnalysis(tx);
  AddAggregates(tx, sql, analysis, std::forward<Args>(args)...);
  tx.commit();
}

TDateTime PickerValue(const json& body, const char* name) {
  if (!body.contains(name) || !body[name].is_string()) throw TWebError(400, std::string("Missing ") + name);
  std::string text = body[name].get<std::string>();
  int d, mo, y, h = 0, mi = 0, sec = 0, used = 0;
  TDateTime v = 0;
  if (std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%n", &d, &mo, &y, &h, &mi, &sec, &used) == 6 &&
      used == static_cast<int>(text.size())) {
    // The pickers' own form dd/MM/yyyy HH:mm:ss.
    if (mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h < 24 && mi < 60 && sec < 60)
      v = EncodeDateTime(y, mo, d, h, mi, sec);
  } else {
    if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
    v = ConvISO8601ToUTCDateTime(text);
  }
  if (v == 0) throw TWebError(400, "Invalid date: " + text);
  return v;
}

std::string TextOf(const json& body, const char* name) {
  return body.contains(name) && body[name].is_string() ? body[name].get<std::string>() : std::string();
}

}  // namespace

std::string PickerText(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

json AnalyseEventRange(TUniMainModule& module, const std::string& title, TDateTime start, TDateTime end) {
  TLmrDEXEventAnalysis a;
  // Whole UTC days inside (start, end] come from the day keys the database keeps; only the events
  // of the part days at both ends are read.
  double fullFrom = std::floor(start) + 1, fullTo = std::floor(end);
  if (fullFrom >= fullTo) fullFrom = fullTo = end;
  const std::string sql =
      "SELECT kind, key, sum(n), sum(active), sum(wait), max(dmax), min(dmin), sum(cpu), sum(ram), sum(disk), "
      "sum(net) FROM (SELECT evday_kind AS kind, CASE WHEN evday_kind = 'A' THEN '' "
      "WHEN evday_kind IN ('C', 'U') THEN COALESCE(evday_part1, '') || '\\' || COALESCE(evday_part2, '') "
      "ELSE COALESCE(evday_part1, '') END COLLATE \"C\" AS key, evday_at_count AS n, evday_at_active AS active, "
      "evday_at_wait AS wait, evday_at_dxr_max AS dmax, evday_at_dxr_min AS dmin, evday_at_cpu AS cpu, "
      "evday_at_ram AS ram, evday_at_disk AS disk, evday_at_net AS net FROM log_dex_event_day_keys "
      "WHERE evday_day >= $3::timestamp AND evday_day < $4::timestamp AND evday_at_count > 0 "
      "UNION ALL " +
      EventAggregateSql("(lfue_event_time > $1 AND lfue_event_time < $3) OR "
                        "(lfue_event_time >= $4 AND lfue_event_time <= $2)") +
      ") p GROUP BY kind, key";
  RunAnalysis(module, sql, a, SqlTimestamp(start), SqlTimestamp(end), SqlTimestamp(fullFrom), SqlTimestamp(fullTo));
  return json{{"caption", "Lmr : " + title},
              {"keyStats", a.KeyStats(TAnalyserKind::EventRange, DurationText(start, end))},
              {"tables", a.Tables()},
              {"periodStart", PickerText(start)},
              {"periodEnd", PickerText(end)}};
}

json AnalyseComputer(TUniMainModule& module, const std::string& title, const std::string& match) {
  TLmrDEXEventAnalysis a;
  // No match text matches nothing; the matching computer names come from the kept keys, then
  // their events through the computer name index, read by parallel workers.
  if (!match.empty()) {
    pqxx::work tx(module.LmrLogDBConnRO.Conn());
    BeginAnalysis(tx);
    pqxx::result names = tx.exec_params(
        "SELECT array_agg(DISTINCT evday_part2)::text FROM log_dex_event_day_keys WHERE evday_kind = 'C' AND "
        "evday_part2 LIKE $1",
        "%" + match + "%");
    if (!names[0][0].is_null())
      AddAggregates(tx, EventKeyAggregateSql("lfue_computer_name = ANY($1::text[])"), a, names[0][0].c_str());
    tx.commit();
  }
  return json{{"caption", "Lmr : " + title},
              {"keyStats", a.KeyStats(TAnalyserKind::Computer, match)},
              {"tables", a.Tables()},
              {"computerNameMatch", match}};
}

void RegisterEventRangeAnalyserRoutes(TUniServerModule& server) {
  server.AddPost("/api/form/EventRangeAnalyser/Analyse", [](TWebContext& c) -> json {
    const TDateTime start = PickerValue(c.Body, "periodStart"), end = PickerValue(c.Body, "periodEnd");
    if (start > end) return json{{"message", "Error: Start Date later than End Date"}};
    try {
      return AnalyseEventRange(c.Module(), TextOf(c.Body, "title"), start, end);
    } catch (const std::exception& e) {
      ReportException("TLmrDEXEventRangeAnalyserForm.Initialise", e);
      return json{{"message", std::string("TLmrDEXEventRangeAnalyserForm.Initialise: ") + e.what()}};
    }
  });
}

void RegisterComputerAnalyserRoutes(TUniServerModule& server) {
  server.AddPost("/api/form/ComputerAnalyser/Analyse", [](TWebContext& c) -> json {
    try {
      return AnalyseComputer(c.Module(), TextOf(c.Body, "title"), TextOf(c.Body, "computerName"));
    } catch (const std::exception& e) {
      ReportException("TLmrDEXComputerAnalyserForm.Initialise", e);
      return json{{"message", std::string("TLmrDEXComputerAnalyserForm.Initialise: ") + e.what()}};
    }
  });
  // "Standalone Computer Analysis": opens only for a match that some event's computer name contains.
  server.AddPost("/api/form/ComputerAnalyser/CheckComputerName", [](TWebContext& c) -> json {
    const std::string text = TextOf(c.Body, "text");
    bool exists = false;
    try {
      exists = c.Module().FLmrLogDatabaseHandler && c.Module().FLmrLogDatabaseHandler->CheckIfComputerNameExists(text);
    } catch (const std::exception& e) {
      ReportException("TMainForm.StandaloneComputerAnalysis", e);
    }
    if (!exists) return json{{"exists", false}, {"message", "Cannot find Computer Name: " + text}};
    return json{{"exists", true}, {"title", "Computer: " + text}};
  });
}

}  // namespace lmr
