// Requests per second of a trivial handler, N concurrent clients on loopback.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "HttpServer.h"

using namespace lmr::platform;

static void BM_HttpTrivialHandler(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const int perClient = 200;
  THttpServerOptions options;
  options.Threads = 4;
  THttpServer server(options, [](const THttpRequest&, THttpResponse& res) {
    res.Reason = "OK";
    res.Body = "OK";
  });
  std::string error;
  if (!server.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/bench?Payload=Data";
  std::atomic<int64_t> failures{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&] {
        for (int i = 0; i < perClient; ++i)
          if (HttpGet(url, 2000, 5000).Status != 200) ++failures;
      });
    for (auto& t : threads) t.join();
  }
  state.SetItemsProcessed(state.iterations() * clients * perClient);
  state.counters["failures"] = static_cast<double>(failures.load());
  server.Stop();
}
BENCHMARK(BM_HttpTrivialHandler)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
