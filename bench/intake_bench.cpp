// Event intake throughput: N keep-alive connections (1, 16, 64, 256) posting realistic events to
// the upload handler (staging file on a temporary folder), beside a handler that only answers "OK"
// on the same server layer, the two in turn in each iteration. Counters: upload_per_s,
// ok_only_per_s, upload_pct_of_ok, p99 per request of each, CPU of the process (server and
// clients) per request of each, failures. BM_UploadHandlerAlone: the handler's own cost;
// BM_OkOnlyAfterWork: what a handler's microseconds of work cost beside "OK"-only. The upload
// handler keeps an upload ledger as the service does, and every request carries a new event; the
// endpoint configuration file is there and the requests carry its stamp, as a current endpoint's do.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "BenchEvents.h"
#include "Clock.h"
#include "Debug.h"
#include "HttpServer.h"
#include "LmrEndpointJSONConfig.h"
#include "LmrEvent.h"
#include "LmrEventStaging.h"
#include "LmrEventUploadHandler.h"
#include "LmrUploadLedger.h"
#include "TimeZone.h"
#include "WebServiceFileLib.h"

using namespace lmr;

namespace {

constexpr int kRequestsPerRound = 8000;       // split over the connections
constexpr int kMinRequestsPerConnection = 60;

std::string RealisticEventJson(int i) {
  TLmrEvent e;
  bench::FillRealisticEvent(e, i);
  return e.ToJSON();
}

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// The endpoint configuration file as the service publishes it, and the query of an endpoint that
// holds its current copy: its stamp and the server's time-zone bias (no configuration in the reply).
struct TEndpointQuery {
  std::string Stamp, Bias;
};
TEndpointQuery PublishEndpointConfig(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  CreateFileWithText(path, "{\"LmrWebServiceURL\":\"http:\\/\\/intake.corp.example:86\"}");
  TFileStamp stamp;
  GetFileStamp(path, stamp);
  const auto& zone = platform::SystemTimeZone();
  const int64_t now = platform::SystemClock().NowUtcMs() / 1000;
  const int32_t offset = zone.OffsetAtUtcSeconds(now), standard = zone.StandardOffsetSeconds(now);
  return {std::to_string(LocalEpochMilli(stamp.LastWriteUtcMs(), zone)),
          std::to_string(standard / 3600 + (offset - standard) / 3600)};
}

// Every request a new event, as the service's upload ledger answers a repeat without storing it:
// the 13 digits of the body's epoch timestamp are made unique.
std::atomic<int64_t> gNextEvent{0};
void MakeUnique(std::string& body) {
  const size_t at = body.find("1700000000");
  if (at == std::string::npos) return;
  const std::string digits = std::to_string(1700000000000LL + gNextEvent.fetch_add(1) % 100000000000LL);
  body.replace(at, digits.size(), digits);
}

// Posts the bodies over one keep-alive connection; latencies in microseconds.
void RunConnection(const std::string& url, const std::vector<std::string>& bodies, int requests,
                   std::vector<double>& latencies, std::atomic<int64_t>& failures) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
  std::string body;
  for (int i = 0; i < requests; ++i) {
    body = bodies[static_cast<size_t>(i) % bodies.size()];
    MakeUnique(body);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    auto t0 = std::chrono::steady_clock::now();
    CURLcode rc = curl_easy_perform(curl);
    auto t1 = std::chrono::steady_clock::now();
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK || status != 200) ++failures;
    latencies.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

// CPU time of the whole process (server and clients) in microseconds.
double ProcessCpuMicros() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

struct TRunFigures {
  double CpuMicros = 0;
  double RequestsPerSecond = 0;
  std::vector<double> Latencies;
  int64_t Failures = 0;
};

// One round of `connections` clients against a server with the handler, set up as the service
// sets up its own (thread count, one event loop per thread).
TRunFigures Drive(int connections, platform::THttpHandler handler, const std::vector<std::string>& bodies,
                  const TEndpointQuery& endpoint) {
  platform::THttpServerOptions options;
  options.Threads = std::max(4, static_cast<int>(std::min(16u, std::thread::hardware_concurrency())));
  options.LoopPerThread = true;
  platform::THttpServer server(options, std::move(handler));
  std::string error;
  TRunFigures figures;
  if (!server.Start(error)) {
    figures.Failures = -1;
    return figures;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) +
                          "/?LogonID=CORP%5Canna.berg&TimeZoneBias=" + endpoint.Bias +
                          "&CurrentEndpointConfigTimestamp=" + endpoint.Stamp +
                          "&LmrDataFile=DataOutput-Lmrup-ActiveTime.json";
  const int perConnection = std::max(kMinRequestsPerConnection, kRequestsPerRound / connections);
  std::atomic<int64_t> failures{0};
  std::vector<std::vector<double>> latencies(connections);
  std::vector<std::thread> threads;
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = ProcessCpuMicros();
  for (int c = 0; c < connections; ++c)
    threads.emplace_back([&, c] { RunConnection(url, bodies, perConnection, latencies[c], failures); });
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  figures.CpuMicros = ProcessCpuMicros() - cpu0;
  server.Stop();
  for (auto& l : latencies) figures.Latencies.insert(figures.Latencies.end(), l.begin(), l.end());
  figures.RequestsPerSecond = static_cast<double>(connections) * perConnection / seconds;
  figures.Failures = failures.load();
  return figures;
}

double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// The upload handler as the service runs it: trace off and no event-log writes (the service's
// defaults), a staging folder of the run's own (removed at the end) and an upload ledger.
struct TIntakeRig {
  explicit TIntakeRig(const std::string& name)
      : Folder((std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))).string()) {
    auto& dbg = DebugSettings();
    dbg.TraceOn = false;
    dbg.HideEnteringLeaving = true;
    dbg.EventLogOn = false;
    InitialiseDebugOutput();
    std::filesystem::remove_all(Folder);
    Staging.StartStaging(Folder, 5, 1000000);
    Staging.InitialiseBulkExport(nullptr);
    Handler = std::make_unique<TLmrEventUploadHandler>(
        Config, TEventAlertThresholds{-1, -1, -1, -1, -1}, Staging, Folder + "/EndpointConfigServerSide.json", nullptr,
        platform::SystemClock(), platform::SystemTimeZone());
    Ledger.Open(Folder + "/UploadLedger", 24, platform::SystemClock().NowUtcMs());
    Handler->SetUploadLedger(&Ledger);
    Endpoint = PublishEndpointConfig(Folder + "/EndpointConfigServerSide.json");
  }
  ~TIntakeRig() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }

  std::string Folder;
  TLmrEndpointJSONConfig Config{"/opt/lumarel/bin"};
  TLmrEventStaging Staging{platform::SystemClock(), platform::SystemTimeZone()};
  std::unique_ptr<TLmrEventUploadHandler> Handler;
  TLmrUploadLedger Ledger;
  TEndpointQuery Endpoint;
};

// Per iteration one round of the "OK"-only handler and one of the upload handler, in turn, so
// both meet the same machine; the counters are the sums over all rounds.
void BM_UploadBesideOkOnly(benchmark::State& state) {
  const int connections = static_cast<int>(state.range(0));
  TIntakeRig rig("lmr_intake_bench_");
  std::vector<std::string> bodies;
  for (int i = 0; i < 400; ++i) bodies.push_back(RealisticEventJson(i));
  TRunFigures ok, upload;
  double okSeconds = 0, uploadSeconds = 0, okCpu = 0, uploadCpu = 0;
  int64_t okRequests = 0, uploadRequests = 0;
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round) {
      TRunFigures f = round == 0 ? Drive(connections,
                                         [](const platform::THttpRequest&, platform::THttpResponse& res) {
                                           res.Reason = "OK";
                                           res.Body = "OK";
                                           res.ContentType = "text/plain";
                                         },
                                         bodies, rig.Endpoint)
                                 : Drive(connections,
                                         [&](const platform::THttpRequest& q, platform::THttpResponse& r) {
                                           rig.Handler->ProcessHTTPServerCommandGet(q, r);
                                         },
                                         bodies, rig.Endpoint);
      if (f.Failures < 0) {
        state.SkipWithError("the server did not start");
        return;
      }
      TRunFigures& sum = round == 0 ? ok : upload;
      const double n = static_cast<double>(f.Latencies.size());
      (round == 0 ? okSeconds : uploadSeconds) += n / f.RequestsPerSecond;
      (round == 0 ? okRequests : uploadRequests) += static_cast<int64_t>(n);
      (round == 0 ? okCpu : uploadCpu) += f.CpuMicros;
      sum.Latencies.insert(sum.Latencies.end(), f.Latencies.begin(), f.Latencies.end());
      sum.Failures += f.Failures;
      rig.Staging.CheckStagingFileStatus();  // hand over now and then, as the service does
    }
  }
  const double okRate = static_cast<double>(okRequests) / okSeconds;
  const double uploadRate = static_cast<double>(uploadRequests) / uploadSeconds;
  state.counters["upload_per_s"] = uploadRate;
  state.counters["ok_only_per_s"] = okRate;
  state.counters["upload_pct_of_ok"] = 100.0 * uploadRate / okRate;
  state.counters["upload_p99_us"] = Percentile(upload.Latencies, 0.99);
  state.counters["ok_only_p99_us"] = Percentile(ok.Latencies, 0.99);
  state.counters["upload_cpu_us"] = uploadCpu / static_cast<double>(uploadRequests);
  state.counters["ok_only_cpu_us"] = okCpu / static_cast<double>(okRequests);
  state.counters["failures"] = static_cast<double>(ok.Failures + upload.Failures);
}

// What handler time costs in this bench: the "OK"-only handler computing for the given microseconds
// before it answers, beside the plain one, at 16 connections; in turn as above. A handler that works
// that long per request can reach at most about this share of "OK"-only here.
void BM_OkOnlyAfterWork(benchmark::State& state) {
  const auto work = std::chrono::microseconds(state.range(0));
  TIntakeRig rig("lmr_intake_work_");
  const std::vector<std::string> bodies{RealisticEventJson(1)};
  double seconds[2] = {0, 0}, cpu[2] = {0, 0};
  int64_t requests[2] = {0, 0};
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round) {
      TRunFigures f = Drive(
          16,
          [round, work](const platform::THttpRequest&, platform::THttpResponse& res) {
            if (round == 1)
              for (const auto t0 = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - t0 < work;) {
              }
            res.Reason = "OK";
            res.Body = "OK";
            res.ContentType = "text/plain";
          },
          bodies, rig.Endpoint);
      if (f.Failures < 0) {
        state.SkipWithError("the server did not start");
        return;
      }
      const double n = static_cast<double>(f.Latencies.size());
      seconds[round] += n / f.RequestsPerSecond;
      requests[round] += static_cast<int64_t>(n);
      cpu[round] += f.CpuMicros;
    }
  }
  const double okRate = static_cast<double>(requests[0]) / seconds[0];
  const double workRate = static_cast<double>(requests[1]) / seconds[1];
  state.counters["working_pct_of_ok"] = 100.0 * workRate / okRate;
  state.counters["working_cpu_us"] = cpu[1] / static_cast<double>(requests[1]);
  state.counters["ok_only_cpu_us"] = cpu[0] / static_cast<double>(requests[0]);
}
BENCHMARK(BM_OkOnlyAfterWork)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The upload handler alone on one thread (no HTTP): its own cost per event.
void BM_UploadHandlerAlone(benchmark::State& state) {
  TIntakeRig rig("lmr_intake_alone_");
  platform::THttpRequest request;
  request.Method = "POST";
  request.Query = {{"LogonID", "CORP\\anna.berg"},
                   {"TimeZoneBias", rig.Endpoint.Bias},
                   {"CurrentEndpointConfigTimestamp", rig.Endpoint.Stamp},
                   {"LmrDataFile", "DataOutput-Lmrup-ActiveTime.json"}};
  const std::string body = RealisticEventJson(1);
  request.PeerAddress = "127.0.0.1";
  int64_t n = 0;
  for (auto _ : state) {
    request.Body = body;  // a copy and 13 digits: small beside the handler
    MakeUnique(request.Body);
    platform::THttpResponse response;
    rig.Handler->ProcessHTTPServerCommandGet(request, response);
    if (response.Reason != "OK") {
      state.SkipWithError(("not stored or answered with more than OK: " + response.Reason.substr(0, 80)).c_str());
      break;
    }
    if (++n % 20000 == 0) {
      state.PauseTiming();
      rig.Staging.CheckStagingFileStatus();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UploadHandlerAlone);

}  // namespace

// Three rounds of each at every fan-in.
BENCHMARK(BM_UploadBesideOkOnly)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
