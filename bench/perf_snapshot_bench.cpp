// The performance sampler on this machine: latency of one snapshot (with its capacity file), of
// one event's enrichment (fresh snapshot, look-up, combination), and the process's CPU share and
// peak memory while it samples every 6 s as the hub does (LMR_PERF_BENCH_SECONDS, default 60).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Debug.h"
#include "HubPerfMon.h"
#include "LmrDateConvLib.h"
#include "PerfMonWMISnap.h"
#include "PerfSource.h"
#include "RemoteSessionCounters.h"

using namespace lmr;
namespace fs = std::filesystem;

namespace {

struct TQuietTrace {
  TQuietTrace() {
    auto& s = DebugSettings();
    s.TraceOn = false;
    s.EventLogOn = false;
    InitialiseDebugOutput();
  }
};

fs::path Folder() {
  static const fs::path folder = [] {
    auto f = fs::temp_directory_path() / ("lmr_perf_bench_" + std::to_string(getpid()));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_TakePerfMonSnapshot(benchmark::State& state) {
  static TQuietTrace quiet;
  const std::string path = (Folder() / "NIEffectiveCapacity.json").string();
  TPerfCounterBaseline baseline;
  for (auto _ : state) {
    TPerfMonSnapshotDataTables tables;
    TPerfMonWMISnap sampler(path, platform::SystemPerfSource(), &baseline);
    benchmark::DoNotOptimize(sampler.TakePerfMonSnapshot(tables, GetNowAsUTCEpochTimeMilli()));
  }
}
BENCHMARK(BM_TakePerfMonSnapshot)->Unit(benchmark::kMicrosecond);

void BM_PopulateEventWithPerfMonData(benchmark::State& state) {
  static TQuietTrace quiet;
  THubState hub;
  hub.Config = std::make_unique<TLmrEndpointJSONConfig>(Folder().string());
  hub.NIEffectiveCapacityFilePath = (Folder() / "NIEffectiveCapacity.json").string();
  hub.PerfHistoryMaxEntries = 10;
  THubPerfMon perfMon(platform::SystemPerfSource(), platform::SystemRemoteSessionCounters());
  perfMon.StartUp(hub, THubStartStage::Performance);
  perfMon.TakePerfMonSnapshotIntoHistoryAndPurgeHistory();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  perfMon.TakePerfMonSnapshotIntoHistoryAndPurgeHistory();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (auto _ : state) {
    TLmrEvent event;
    event.FEpochTimestamp = GetNowAsUTCEpochTimeMilli() - 1;
    benchmark::DoNotOptimize(perfMon.CheckIfPerfMonDataRequired(event));
  }
}
BENCHMARK(BM_PopulateEventWithPerfMonData)->Unit(benchmark::kMicrosecond);

// The hub's maintenance rhythm: one snapshot into the history every 6 s.
void BM_SamplingEvery6s(benchmark::State& state) {
  static TQuietTrace quiet;
  const char* env = std::getenv("LMR_PERF_BENCH_SECONDS");
  const int seconds = env ? std::atoi(env) : 60;
  THubState hub;
  hub.Config = std::make_unique<TLmrEndpointJSONConfig>(Folder().string());
  hub.NIEffectiveCapacityFilePath = (Folder() / "NIEffectiveCapacity.json").string();
  hub.PerfHistoryMaxEntries = 10;
  THubPerfMon perfMon(platform::SystemPerfSource(), platform::SystemRemoteSessionCounters());
  perfMon.StartUp(hub, THubStartStage::Performance);
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    int snapshots = 0;
    for (auto next = start; next < end; next += std::chrono::seconds(6)) {
      std::this_thread::sleep_until(next);
      snapshots += perfMon.TakePerfMonSnapshotIntoHistoryAndPurgeHistory() != 0;
    }
    std::this_thread::sleep_until(end);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["cpu_percent"] = (CpuSeconds() - cpu0) / wall * 100.0;
    state.counters["peak_rss_kb"] = static_cast<double>(u.ru_maxrss);
    state.counters["snapshots"] = snapshots;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    state.counters["loadavg_1m"] = load[0];
  }
}
BENCHMARK(BM_SamplingEvery6s)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
