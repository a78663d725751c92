// Events per second through FromJSON + staging row, as the intake service handles them.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchEvents.h"
#include "LmrEvent.h"

namespace {

std::string TypicalEventJSON(size_t configTextBytes) {
  lmr::TLmrEvent e;
  lmr::bench::FillRealisticEvent(e, 0);
  if (configTextBytes > 0) {
    std::string nvp;
    for (int i = 0; nvp.size() < configTextBytes; ++i)
      nvp += "\"Software" + std::to_string(i) + "\"=\"Vendor Product Suite 12.3." + std::to_string(i) + "\",";
    e.FSoftwareConfig = nvp;
  }
  return e.ToJSON();
}

void RunFromJSONAndStagingRow(benchmark::State& state, const std::string& json) {
  for (auto _ : state) {
    lmr::TLmrEvent e;
    std::string error;
    e.FromJSON(json, error);
    benchmark::DoNotOptimize(e.EventFieldsOnlyToCSV(false));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

void BM_FromJSONStagingRowTypical(benchmark::State& state) {
  static const std::string json = TypicalEventJSON(0);
  RunFromJSONAndStagingRow(state, json);
}
BENCHMARK(BM_FromJSONStagingRowTypical);

void BM_FromJSONStagingRow100KBConfig(benchmark::State& state) {
  static const std::string json = TypicalEventJSON(100 * 1024);
  RunFromJSONAndStagingRow(state, json);
}
BENCHMARK(BM_FromJSONStagingRow100KBConfig);

}  // namespace
