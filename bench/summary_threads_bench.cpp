// Periodic summary cycle over 1,000,000 loaded events with 5 definitions, and a rolling plus a
// periodic cycle over the same rows (one definition each, the two threads reading the new rows once
// between them, or each on its own), beside a plain scan of the same rows. Needs the throwaway
// cluster: eval "$(bash scripts/pg-throwaway.sh start /tmp/pg-bench)". LMR_BENCH_EVENTS sets another
// event count.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <pqxx/pqxx>

#include "CreateLmrPeriodicSummaryThread.h"
#include "CreateLmrRollingSummaryThread.h"
#include "Debug.h"
#include "LmrDBConnection.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrSummaryRowShare.h"
#include "LogFilteredUXEvent.h"

using namespace lmr;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string ReadScript(const std::string& name) {
  for (const char* dir : {"bin", "../bin", "build/bin", "../sql", "sql"}) {
    std::ifstream in(std::string(dir) + "/" + name, std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    }
  }
  throw std::runtime_error(name + " not found");
}

pqxx::result Exec(pqxx::connection& c, const std::string& sql) {
  pqxx::work tx(c);
  pqxx::result r = tx.exec(sql);
  tx.commit();
  return r;
}

// `count` events after event number `first`: 300 users in 3 domains, 60 computers, 40 programs, half
// the events in 25 web apps, loaded in about the order of their time, 1,000,000 events a week.
std::string InsertEventsSql(int64_t count, int64_t first) {
  return "INSERT INTO log_dex_events (lfue_event_type, lfue_event_time, lfue_local_event_time, lfue_computer_name, "
         "lfue_computer_domain_name, lfue_user_domain_name, lfue_username, lfue_exe_name, lfue_exe_path, "
         "lfue_window_title, lfue_url_root, lfue_active_time, lfue_user_wait_time, lfue_cursor_wait_time, "
         "lfue_app_response_time, lfue_resource_bottleneck_count, lfue_cpu_bottleneck_detected, lfue_DXR) "
         "SELECT 'ActiveTime', t, t + interval '1 hour', 'PC' || (random() * 59)::int, 'CORP', "
         "'DOM' || (i % 3), 'user' || (random() * 299)::int, 'prog' || (random() * 39)::int || '.exe', "
         "'C:\\Program Files\\Vendor\\prog.exe', 'Document ' || i || ' - Editor', "
         "CASE WHEN random() < 0.5 THEN 'https://app' || (random() * 24)::int || '.example' END, "
         "0.5 + random() * 119.5, CASE WHEN random() < 0.33 THEN random() * 3 ELSE 0 END, 0, 0, "
         "(i % 7 = 0)::int, i % 7 = 0, random() * 10 "
         "FROM (SELECT i, timestamp '2024-03-01' + (i * 0.6048 + random() * 60) * interval '1 second' AS t "
         "FROM generate_series(" + std::to_string(first + 1) + ", " + std::to_string(first + count) + ") i) s";
}

struct TBenchDBs {
  std::string ConfigName, LogName, Error;
  TLmrDBConnection ConfigRW, LogRO, LogRW;
  std::unique_ptr<pqxx::connection> Config, Log;
  int64_t Events = 1000000;
  std::unique_ptr<TCreateLmrPeriodicSummaryThread> Periodic;
  std::unique_ptr<TCreateLmrRollingSummaryThread> Rolling;

  TBenchDBs() {
    DebugSettings().Initialised = true;
    DebugSettings().TraceOn = false;
    if (!Env("LMR_BENCH_EVENTS").empty()) Events = std::stoll(Env("LMR_BENCH_EVENTS"));
    try {
      ConfigName = "lmr_sbench_c_" + std::to_string(getpid());
      LogName = "lmr_sbench_l_" + std::to_string(getpid());
      {
        pqxx::connection admin("dbname=postgres");
        pqxx::nontransaction tx(admin);
        for (const auto& n : {ConfigName, LogName}) {
          tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(n));
          tx.exec("CREATE DATABASE " + tx.quote_name(n));
        }
      }
      Config = std::make_unique<pqxx::connection>("dbname=" + ConfigName);
      Log = std::make_unique<pqxx::connection>("dbname=" + LogName);
      Exec(*Config, ReadScript("Lmr_Database_Postgre_Config_DB_Definitions.sql"));
      Exec(*Log, ReadScript("Lmr_Database_Postgre_Log_DB_Definitions.sql"));
      Exec(*Config,
           "INSERT INTO config_dex_summary_definitions (confsum_summary_name, confsum_summary_type, "
           "confsum_summary_entity_type, confsum_summary_entity_name_match, confsum_summary_frequency_unit, "
           "confsum_summary_period_end) VALUES "
           "('Users', 'Periodic', 'UserDomain\\UserName', '*', 'hour', '2100-01-01'), "
           "('Computers', 'Periodic', 'ComputerName', '*', 'hour', '2100-01-01'), "
           "('Programs', 'Periodic', 'ExeName', '*', 'hour', '2100-01-01'), "
           "('WebApps', 'Periodic', 'URLRoot', '*', 'hour', '2100-01-01'), "
           "('All', 'Periodic', 'All', '*', 'day', '2100-01-01'), "
           "('R', 'Rolling', 'ComputerName', '*', '', '2100-01-01'), "
           "('D', 'Periodic', 'ComputerName', '*', 'day', '2100-01-01')");
      // 300 users in 3 domains, 60 computers, 40 programs, half the events in 25 web apps, loaded in
      // about the order of their time over 7 days.
      Exec(*Log, InsertEventsSql(Events, 0));
      {
        pqxx::nontransaction tx(*Log);
        tx.exec("VACUUM ANALYZE log_dex_events");
      }
      TLmrDBConnectionParams c{ConfigName, Env("PGUSER"), Env("PGPASSWORD")};
      TLmrDBConnectionParams l{LogName, Env("PGUSER"), Env("PGPASSWORD")};
      ConfigRW.SetParams(c);
      LogRO.SetParams(l);
      LogRW.SetParams(l);
      ConfigRW.Connect();
      LogRO.Connect();
      LogRW.Connect();
      Periodic = std::make_unique<TCreateLmrPeriodicSummaryThread>(ConfigRW, LogRO, LogRW);
    } catch (const std::exception& e) {
      Error = e.what();
    }
  }
  ~TBenchDBs() {
    Periodic.reset();
    Rolling.reset();
    ConfigRW.Disconnect();
    LogRO.Disconnect();
    LogRW.Disconnect();
    Config.reset();
    Log.reset();
    try {
      pqxx::connection admin("dbname=postgres");
      pqxx::nontransaction tx(admin);
      for (const auto& n : {ConfigName, LogName}) tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(n) + " WITH (FORCE)");
    } catch (...) {
    }
  }
  // Every enabled definition summarises every row again: the five periodic ones, or R and D.
  void Reset(bool rollingAndPeriodic = false) {
    Exec(*Log, "TRUNCATE summary_dex_metrics");
    Exec(*Log, "DELETE FROM log_dex_summary_marks");
    Exec(*Config, std::string("UPDATE config_dex_summary_definitions SET confsum_enabled = (confsum_summary_name IN "
                             "('R', 'D')) = ") + (rollingAndPeriodic ? "true" : "false"));
    for (const auto& row : Exec(*Config, "SELECT confsum_id FROM config_dex_summary_definitions"))
      Exec(*Log, "INSERT INTO log_dex_summary_marks VALUES (" + std::string(row[0].c_str()) + ", 0)");
    Periodic.reset();
    Rolling.reset();
    Periodic = std::make_unique<TCreateLmrPeriodicSummaryThread>(ConfigRW, LogRO, LogRW);
    Rolling = std::make_unique<TCreateLmrRollingSummaryThread>(ConfigRW, LogRO, LogRW);
  }
};

TBenchDBs* Databases(benchmark::State& state) {
  if (Env("PGHOST").empty()) {
    state.SkipWithError("PGHOST is not set: start the throwaway PostgreSQL (scripts/pg-throwaway.sh) first");
    return nullptr;
  }
  static TBenchDBs dbs;
  if (!dbs.Error.empty()) {
    state.SkipWithError(dbs.Error.c_str());
    return nullptr;
  }
  return &dbs;
}

// The same rows read the same way (pages in lfue_id order, each row into one record), nothing summarised.
void BM_PlainScan(benchmark::State& state) {
  TBenchDBs* dbs = Databases(state);
  if (!dbs) return;
  int64_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    int64_t cursor = 0;
    TLogFilteredUXEvent record;
    for (;;) {
      pqxx::read_transaction tx(dbs->LogRO.Conn());
      pqxx::result r = tx.exec_params(
          "SELECT * FROM view_dex_events WHERE lfue_id > $1 ORDER BY lfue_id LIMIT 20000", cursor);
      tx.commit();
      if (r.empty()) break;
      TLogFilteredUXEventReader reader(r);
      for (const auto& row : r) {
        reader.Read(row, record);
        cursor = record.lfue_ID;
        ++rows;
      }
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same pages fetched, no row converted.
void BM_PlainScanFetchOnly(benchmark::State& state) {
  TBenchDBs* dbs = Databases(state);
  if (!dbs) return;
  int64_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    int64_t cursor = 0;
    for (;;) {
      pqxx::read_transaction tx(dbs->LogRO.Conn());
      pqxx::result r = tx.exec_params(
          "SELECT * FROM view_dex_events WHERE lfue_id > $1 ORDER BY lfue_id LIMIT 20000", cursor);
      tx.commit();
      if (r.empty()) break;
      cursor = r[r.size() - 1][0].as<int64_t>();
      rows += static_cast<int64_t>(r.size());
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainScanFetchOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Rows read from view_dex_events after `after`, in pages, each row into a record: the plain scan
// (every column, or those given).
int64_t ScanAfter(TBenchDBs& dbs, int64_t after, bool convert, const std::string& columns = "*") {
  int64_t rows = 0, cursor = after;
  TLogFilteredUXEvent record;
  for (;;) {
    pqxx::read_transaction tx(dbs.LogRO.Conn());
    pqxx::result r = tx.exec_params(
        "SELECT " + columns + " FROM view_dex_events WHERE lfue_id > $1 ORDER BY lfue_id LIMIT 20000", cursor);
    tx.commit();
    if (r.empty()) break;
    if (convert) {
      TLogFilteredUXEventReader reader(r);
      for (const auto& row : r) {
        reader.Read(row, record);
      }
    }
    cursor = r[r.size() - 1][0].as<int64_t>();
    rows += static_cast<int64_t>(r.size());
  }
  return rows;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A cycle's work as the service does it: N new rows loaded, then a rolling cycle and a periodic
// cycle (one definition each, by computer; the periodic one by day) over them, beside a plain scan
// of the same N rows in the same iteration (whole rows into records, the pages only fetched, and
// only the columns the summaries read into records). Arg 0: 1 = the two threads read the new rows
// once between them, 0 = each reads them itself; arg 1: N. summary_x_scan: time of both cycles over
// time of the plain scan of whole rows.
void BM_NewRowsSummariesBesideScan(benchmark::State& state) {
  TBenchDBs* dbs = Databases(state);
  if (!dbs) return;
  const bool shared = state.range(0) != 0;
  const int64_t n = state.range(1);
  dbs->Reset(true);
  Exec(*dbs->Log, "UPDATE log_dex_summary_marks SET summark_last_lfue_id = (SELECT max(lfue_id) FROM log_dex_events)");
  dbs->Rolling = std::make_unique<TCreateLmrRollingSummaryThread>(dbs->ConfigRW, dbs->LogRO, dbs->LogRW);
  dbs->Periodic = std::make_unique<TCreateLmrPeriodicSummaryThread>(dbs->ConfigRW, dbs->LogRO, dbs->LogRW);
  if (shared) {
    auto share = std::make_shared<TLmrSummaryRowShare>();
    dbs->Rolling->ShareRows(share, 0);
    dbs->Periodic->ShareRows(share, 1);
  }
  // Two cycles of each beforehand, as the service's threads run all the time: both take part in
  // the sharing (from the second cycle on) and have their page buffers.
  for (int warm = 0; warm < 2; ++warm) {
    const int64_t after = Exec(*dbs->Log, "SELECT max(lfue_id) FROM log_dex_events")[0][0].as<int64_t>();
    Exec(*dbs->Log, InsertEventsSql(n, after));
    if (!dbs->Rolling->ExecuteLmrRollingtSummaries() || !dbs->Periodic->ExecuteLmrPeriodicSummaries())
      state.SkipWithError("cycle failed");
  }
  double summaries = 0, scan = 0, fetch = 0, columnScan = 0;
  int64_t rows = 0;
  for (auto _ : state) {
    const int64_t after = Exec(*dbs->Log, "SELECT max(lfue_id) FROM log_dex_events")[0][0].as<int64_t>();
    Exec(*dbs->Log, InsertEventsSql(n, after));
    // The first reader of new rows marks them committed (hint bits) and brings them into the
    // caches: done here, so that the summaries and the scan meet the rows in the same state.
    ScanAfter(*dbs, after, false);
    auto t0 = std::chrono::steady_clock::now();
    if (!dbs->Rolling->ExecuteLmrRollingtSummaries() || !dbs->Periodic->ExecuteLmrPeriodicSummaries())
      state.SkipWithError("cycle failed");
    summaries += Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    rows += ScanAfter(*dbs, after, true);
    scan += Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    ScanAfter(*dbs, after, false);
    fetch += Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    ScanAfter(*dbs, after, true, TLmrLogDatabaseHandler::SummaryEventColumns());
    columnScan += Seconds(t0);
  }
  state.counters["summaries_rows_per_s"] = static_cast<double>(rows) / summaries;
  state.counters["scan_rows_per_s"] = static_cast<double>(rows) / scan;
  state.counters["fetch_only_rows_per_s"] = static_cast<double>(rows) / fetch;
  state.counters["summary_x_scan"] = summaries / scan;
  state.counters["summary_x_fetch_only"] = summaries / fetch;
  // The scan of only the columns the summaries read.
  state.counters["summary_x_column_scan"] = summaries / columnScan;
}
BENCHMARK(BM_NewRowsSummariesBesideScan)
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Args({0, 40000})
    ->Args({1, 40000})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One periodic cycle: every row into the buckets of 5 definitions, one transaction per page.
void BM_PeriodicSummaryCycle(benchmark::State& state) {
  TBenchDBs* dbs = Databases(state);
  if (!dbs) return;
  for (auto _ : state) {
    state.PauseTiming();
    dbs->Reset();
    dbs->Periodic->PageSize = static_cast<size_t>(state.range(0));
    state.ResumeTiming();
    if (!dbs->Periodic->ExecuteLmrPeriodicSummaries()) state.SkipWithError("cycle failed");
  }
  pqxx::read_transaction tx(dbs->LogRO.Conn());
  state.counters["buckets"] = tx.exec("SELECT count(*) FROM summary_dex_metrics")[0][0].as<double>();
  state.counters["counted"] = tx.exec("SELECT sum(sument_uat_count) FROM summary_dex_metrics")[0][0].as<double>();
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(dbs->Events) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PeriodicSummaryCycle)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
