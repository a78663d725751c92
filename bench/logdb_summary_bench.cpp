// Summary bucket updates against PostgreSQL: 100,000 events x 5 summary definitions.
// Needs the throwaway cluster: eval "$(bash scripts/pg-throwaway.sh start /tmp/pg-bench)".
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <pqxx/pqxx>

#include "BenchDatabase.h"
#include "ConfigLmrSummaryDefinitions.h"
#include "Debug.h"
#include "LmrDBConnection.h"
#include "LmrDateConvLib.h"
#include "LmrLogDatabaseHandler.h"

using namespace lmr;

namespace {

constexpr int kEvents = 100000;

struct TBenchDB {
  bench::TBenchLogDatabase DB;
  TLmrDBConnection RO, RW;
  std::unique_ptr<TLmrLogDatabaseHandler> Handler;
  std::vector<TLogFilteredUXEvent> Events;
  std::vector<TConfigLmrSummaryDefinition> Definitions;
  std::string Error;

  TBenchDB() {
    bench::TraceOff();
    try {
      DB.Create("lmr_bench_");
      TLmrDBConnectionParams p{DB.Name(), testdb::EnvText("PGUSER"), testdb::EnvText("PGPASSWORD")};
      RO.SetParams(p);
      RW.SetParams(p);
      RO.Connect();
      RW.Connect();
      Handler = std::make_unique<TLmrLogDatabaseHandler>(RO, RW);
    } catch (const std::exception& e) {
      Error = e.what();
      return;
    }
    // 300 users in 3 domains, 60 computers, 40 programs, half the events in 25 web apps, over 24 hours.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> user(0, 299), pc(0, 59), exe(0, 39), web(0, 49), hour(0, 23);
    std::uniform_real_distribution<float> active(0.5f, 120.0f), wait(0, 3);
    const TDateTime day = EncodeDateTime(2024, 3, 1);
    for (int i = 0; i < kEvents; ++i) {
      TLogFilteredUXEvent e;
      const int u = user(rng);
      e.lfue_User_Domain_Name = "DOM" + std::to_string(u % 3);
      e.lfue_Username = "user" + std::to_string(u);
      e.lfue_Computer_Name = "PC" + std::to_string(pc(rng));
      e.lfue_Exe_Name = "prog" + std::to_string(exe(rng)) + ".exe";
      const int w = web(rng);
      if (w < 25) e.lfue_URL_root = "https://app" + std::to_string(w) + ".example";
      e.lfue_Active_Time = active(rng);
      e.lfue_User_Wait_Time = wait(rng) < 2 ? 0 : wait(rng);
      e.lfue_Cursor_Wait_Time = e.lfue_User_Wait_Time / 2;
      e.lfue_App_Response_Time = e.lfue_User_Wait_Time / 2;
      e.lfue_resource_bottleneck_count = i % 7 == 0 ? 1 : 0;
      e.lfue_CPU_Bottleneck_Detected = i % 7 == 0;
      e.lfue_Local_Event_Time = day + hour(rng) / 24.0;
      Events.push_back(std::move(e));
    }
    for (const char* type : {"UserDomain\\UserName", "ComputerName", "ExeName", "URLRoot", "All"}) {
      TConfigLmrSummaryDefinition d;
      d.confsum_summary_type = "Periodic";
      d.confsum_summary_frequency_unit = "Hour";
      d.confsum_summary_entity_type = type;
      d.confsum_summary_entity_name_match = "*";
      Definitions.push_back(d);
    }
  }
  ~TBenchDB() {
    Handler.reset();
    RO.Disconnect();
    RW.Disconnect();
  }
  void Truncate() {
    pqxx::connection c("dbname=" + DB.Name());
    pqxx::work tx(c);
    tx.exec("TRUNCATE summary_dex_metrics");
    tx.commit();
  }
  static std::string Stub(const TLogFilteredUXEvent& e) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(e.lfue_Local_Event_Time, y, mo, d, h, mi, s, ms);
    return "Periodic|Hour|" + std::to_string(h);
  }
};

TBenchDB* Database(benchmark::State& state) {
  if (testdb::EnvText("PGHOST").empty()) {
    state.SkipWithError("PGHOST is not set: start the throwaway PostgreSQL (scripts/pg-throwaway.sh) first");
    return nullptr;
  }
  static TBenchDB db;
  if (!db.Error.empty()) {
    state.SkipWithError(db.Error.c_str());
    return nullptr;
  }
  return &db;
}

// One transaction per event and definition, as the summary threads did one event at a time.
void BM_SummaryOneEventAtATime(benchmark::State& state) {
  TBenchDB* db = Database(state);
  if (!db) return;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    db->Truncate();
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) {
      const auto& e = db->Events[i];
      const std::string stub = TBenchDB::Stub(e);
      for (const auto& d : db->Definitions)
        db->Handler->ProcessLmrSummaryBucket(stub, d, nullptr, e, e.lfue_Local_Event_Time, e.lfue_Local_Event_Time);
    }
  }
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SummaryOneEventAtATime)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// All 100,000 events, gathered in batches of the given size, one transaction per batch.
void BM_SummaryBatched(benchmark::State& state) {
  TBenchDB* db = Database(state);
  if (!db) return;
  const size_t batchSize = static_cast<size_t>(state.range(0));
  size_t buckets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    db->Truncate();
    state.ResumeTiming();
    TLmrSummaryBatch batch;
    for (size_t i = 0; i < db->Events.size(); ++i) {
      const auto& e = db->Events[i];
      const std::string stub = TBenchDB::Stub(e);
      for (const auto& d : db->Definitions)
        db->Handler->AddEventToSummaryBatch(batch, stub, d, e, e.lfue_Local_Event_Time, e.lfue_Local_Event_Time);
      if ((i + 1) % batchSize == 0 || i + 1 == db->Events.size()) {
        if (!db->Handler->ApplySummaryBatch(batch)) state.SkipWithError("batch failed");
        buckets += batch.BucketCount();
        batch.Clear();
      }
    }
  }
  state.counters["events/s"] =
      benchmark::Counter(static_cast<double>(db->Events.size()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["bucket_writes"] = static_cast<double>(buckets) / state.iterations();
}
BENCHMARK(BM_SummaryBatched)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
