// Staging-file loader against PostgreSQL: files of 1,000, 10,000 and 100,000 rows, each load beside a
// plain COPY FROM STDIN of the same rows into the same table, in turn within one run.
// Needs the throwaway cluster: eval "$(bash scripts/pg-throwaway.sh start /tmp/pg-bench)".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pqxx/pqxx>
#include <pqxx/tablewriter>
#include <string>

#include "DBRoutinesLib.h"
#include "Debug.h"
#include "FakeSecretProtector.h"
#include "FilterLmrEventFilesThread.h"
#include "LmrServerJSONConfig.h"
#include "LmrStagingFile.h"
#include "StagingTestFiles.h"

using namespace lmr;
namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string ScriptFolder() {
  for (const char* dir : {"bin", "../bin", "build/bin"})
    if (fs::exists(fs::path(dir) / kLogDBCreateScript)) return fs::absolute(dir).string();
  return "";
}

struct TBenchDB {
  platform::testing::TFakeSecretProtector Prot;
  TLmrServerJSONConfig Settings{Prot};
  fs::path Root;
  TWorkerContext Context;
  bool Ready = false;

  TBenchDB() {
    if (Env("PGPORT").empty()) return;
    const std::string tag = std::to_string(::getpid());
    Settings.FConfigDBName = "lmrcfg_bench_" + tag;
    Settings.FLogDBName = "lmrlog_bench_" + tag;
    Settings.FDBUString = Env("PGUSER");
    Settings.FDBPString = Env("PGPASSWORD");
    Root = fs::temp_directory_path() / ("lmr_loader_bench_" + tag);
    fs::create_directories(Root / "LmrData");
    TLmrDBConnection rw, ro;
    std::string error;
    const std::string scripts = ScriptFolder();
    if (!OpenLmrConfigDatabase(rw, ro, Settings, error, true, scripts, platform::SystemClock()) ||
        !OpenLmrLogDatabase(rw, ro, Settings, error, true, scripts, platform::SystemClock()))
      return;
    Context.Settings = &Settings;
    Context.Clock = &platform::SystemClock();
    Context.AppExePath = scripts;
    Context.StagingFolder = (Root / "LmrData").string();
    Context.DumpFileBasePath = (Root / "LmrData" / "FileEventsStagingFileOnErrorDump.txt").string();
    Ready = true;
  }
  ~TBenchDB() {
    if (!Ready) return;
    try {
      pqxx::connection admin("dbname=postgres");
      pqxx::nontransaction tx(admin);
      for (const auto& db : {Settings.FConfigDBName, Settings.FLogDBName}) {
        tx.exec_params("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1", db);
        tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(db));
      }
    } catch (...) {
    }
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
  void Truncate() {
    pqxx::connection c("dbname=" + Settings.FLogDBName);
    pqxx::nontransaction(c).exec("TRUNCATE log_dex_events, log_dex_loaded_files");
  }
};

TBenchDB& DB() {
  static TBenchDB db;
  return db;
}

std::string StagingText(int rows) {
  std::vector<std::string> lines;
  lines.reserve(rows);
  for (int i = 0; i < rows; ++i)
    lines.push_back(stagingtest::EventRow(i, i % 10 == 0 ? stagingtest::kNastyTitle : "Title"));
  return stagingtest::FileText(lines);
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The same rows as one COPY FROM STDIN of ready COPY text, in one transaction.
void PlainCopy(pqxx::connection& conn, const std::string& body) {
  pqxx::work tx(conn);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  pqxx::tablewriter writer(tx, "log_dex_events", StagingColumns().begin(), StagingColumns().end());
  writer.write_raw_line(body);
  writer.complete();
#pragma GCC diagnostic pop
  tx.commit();
}

// Each iteration loads the file through the loader and copies the same rows with a plain COPY, in
// turn (which goes first alternates), into the emptied table; the time is the loader's, the counters
// give both rates and the loader's share of the plain COPY's rate.
void BM_LoaderBesideCopy(benchmark::State& state) {
  if (!DB().Ready) {
    state.SkipWithError("needs PGHOST/PGPORT (throwaway cluster)");
    return;
  }
  const int rows = static_cast<int>(state.range(0));
  const std::string text = StagingText(rows);
  TStagingParseResult parsed;
  ParseStagingFile(text, parsed);
  const std::string body = parsed.CopyData.substr(0, parsed.CopyData.size() - 1);
  const std::string path = DB().Context.StagingFolder + "/LmrEventsStagingFile.csv_2024-01-01-00-00-00-000_ready";
  TFilterLmrEventFilesThread loader(DB().Context);
  if (!loader.OpenDatabases()) {
    state.SkipWithError("cannot open the databases");
    return;
  }
  pqxx::connection conn("dbname=" + DB().Settings.FLogDBName);
  const auto load = [&]() {
    DB().Truncate();
    stagingtest::WriteFile(path, text);
    const auto t0 = std::chrono::steady_clock::now();
    loader.ProcessStagingFiles();
    return Seconds(t0);
  };
  const auto copy = [&]() {
    DB().Truncate();
    const auto t0 = std::chrono::steady_clock::now();
    PlainCopy(conn, body);
    return Seconds(t0);
  };
  load();  // first use of each connection (catalog caches, statement plans) left out
  copy();
  double loaderTotal = 0, copyTotal = 0;
  bool copyFirst = false;
  for (auto _ : state) {
    double l, c;
    if (copyFirst) {
      c = copy();
      l = load();
    } else {
      l = load();
      c = copy();
    }
    copyFirst = !copyFirst;
    loaderTotal += l;
    copyTotal += c;
    state.SetIterationTime(l);
  }
  const double n = static_cast<double>(state.iterations()) * rows;
  state.counters["loader_rows_s"] = n / loaderTotal;
  state.counters["copy_rows_s"] = n / copyTotal;
  state.counters["loader_pct_of_copy"] = 100.0 * copyTotal / loaderTotal;
  state.SetItemsProcessed(state.iterations() * rows);
}

// The parser alone (no database): what the loader can hand to COPY per second at most.
void BM_StagingParse(benchmark::State& state) {
  const std::string text = StagingText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TStagingParseResult parsed;
    ParseStagingFile(text, parsed);
    benchmark::DoNotOptimize(parsed.CopyData.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_StagingParse)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoaderBesideCopy)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
