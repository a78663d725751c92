#include <benchmark/benchmark.h>

#include "Debug.h"
#include "LmrDateConvLib.h"

// Cost of a diagnostic entry that is filtered out, the common case on a busy server.
static void BM_FilteredTrace(benchmark::State& state) {
  lmr::DebugSettings().TraceOn = false;
  for (auto _ : state) lmr::WriteErrorOrDiagnosticEntry("Entering: TFoo.Bar", lmr::etDiagnostic, 2);
}
BENCHMARK(BM_FilteredTrace);

static void BM_Iso8601RoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    auto s = lmr::ConvDateTimeToISO8601(lmr::ConvEpochTimeMilliToUTCDateTime(1708004730123LL));
    benchmark::DoNotOptimize(lmr::ConvISO8601ToUTCDateTime(s));
  }
}
BENCHMARK(BM_Iso8601RoundTrip);
