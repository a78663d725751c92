// Suggestion lists of the administration application's list editors on a log of 1,000,000 events:
// the distinct values of the whole table against the distinct values of the newest events.
// Needs the throwaway cluster: eval "$(bash scripts/pg-throwaway.sh start /tmp/pg-bench)".
#include <benchmark/benchmark.h>

#include <memory>
#include <pqxx/pqxx>
#include <string>

#include "BenchDatabase.h"
#include "ConfigGridsCandidates.h"

using namespace lmr;

namespace {

constexpr int kEvents = 1000000;

struct TBenchLog {
  bench::TBenchLogDatabase DB;
  std::string Error;
  std::unique_ptr<pqxx::connection> Conn;

  TBenchLog() {
    bench::TraceOff();
    try {
      DB.Create("lmr_bench_cand_");
      Conn = std::make_unique<pqxx::connection>("dbname=" + DB.Name());
      pqxx::work tx(*Conn);
      // 400 programs, 600 window classes, 150 address roots (60 % of the events without one).
      tx.exec("INSERT INTO log_dex_events (lfue_event_type, lfue_event_time, lfue_exe_name, lfue_window_class, "
              "lfue_url_root) SELECT 'ActiveTime', timestamp '2026-01-01' + g * interval '1 second', "
              "'prog' || (g * 7919 % 400) || '.exe', 'Class' || (g * 104729 % 600), "
              "CASE WHEN g % 5 < 3 THEN '' ELSE 'https://app' || (g * 31 % 150) || '.example' END "
              "FROM generate_series(1::bigint, " + std::to_string(kEvents) + ") g");
      tx.commit();
      pqxx::nontransaction(*Conn).exec("VACUUM ANALYZE log_dex_events");
    } catch (const std::exception& e) {
      Error = e.what();
    }
  }
};

TBenchLog* Log(benchmark::State& state) {
  static TBenchLog log;
  if (!log.Error.empty()) {
    state.SkipWithError(log.Error.c_str());
    return nullptr;
  }
  return &log;
}

// The three queries over every event of the log.
void BM_CandidatesWholeLog(benchmark::State& state) {
  TBenchLog* log = Log(state);
  if (!log) return;
  size_t chars = 0;
  for (auto _ : state) {
    for (const char* col : {"lfue_exe_name", "lfue_window_class", "lfue_url_root"}) {
      pqxx::read_transaction tx(*log->Conn);
      pqxx::result r = tx.exec(std::string("SELECT DISTINCT ") + col + " AS v FROM log_dex_events WHERE (" + col +
                               " <> '') ORDER BY v");
      chars += r.size();
    }
  }
  benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_CandidatesWholeLog)->Unit(benchmark::kMillisecond)->Iterations(5);

// The queries of the application: the newest events only.
void BM_CandidatesNewestEvents(benchmark::State& state) {
  TBenchLog* log = Log(state);
  if (!log) return;
  size_t chars = 0;
  for (auto _ : state) {
    TConfigCandidateLists lists = ExtractConfigCandidateLists(*log->Conn, state.range(0));
    chars += lists.ExeNames.size() + lists.WindowClasses.size() + lists.URLRoots.size();
  }
  benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_CandidatesNewestEvents)->Arg(kCandidateEventWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
