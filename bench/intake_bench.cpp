// Event intake throughput: N keep-alive connections posting realistic events to the upload
// handler (staging file on a temporary folder), beside a handler that only answers "OK" on the
// same server layer. Counters: events/s (items_per_second), p50_us and p99_us per request.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "Clock.h"
#include "Debug.h"
#include "HttpServer.h"
#include "LmrEndpointJSONConfig.h"
#include "LmrEvent.h"
#include "LmrEventStaging.h"
#include "LmrEventUploadHandler.h"
#include "TimeZone.h"

using namespace lmr;

namespace {

constexpr int kRequestsPerConnection = 400;

std::string RealisticEventJson(int i) {
  TLmrEvent e;
  e.FEventType = "ActiveTime";
  e.FEpochTimestamp = 1700000000000LL + i;
  e.FEventTime = EncodeDateTime(2023, 11, 14, 22, 13, 20);
  e.FLocalEventTime = e.FEventTime;
  e.FTimeZoneBias = 1;
  e.FComputerName = "ws-fin-0142";
  e.FComputerDomainName = "corp.example";
  e.FIPAddress = "10.20.30.40";
  e.FManufacturer = "Dell Inc.";
  e.FWinVersion = "Debian GNU/Linux 12 (bookworm)";
  e.FLmrHubVerNo = "1.0.0.1";
  e.FUserDomainName = "CORP";
  e.FUsername = "anna.berg";
  e.FDCAName = "Lmrup";
  e.FUserGroups = "Finance;VPN Users;Domain Users";
  e.FLanguageCode = "en";
  e.FCountryCode = "GBR";
  e.FWinSessionName = "console";
  e.FWinStationName = ":0";
  e.FWinSessionNo = 2;
  e.FLmrUserSessionID = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  e.FUserSessionEpochStartTime = 1699990000000LL;
  e.FExePID = 4242;
  e.FExeName = "chrome.exe";
  e.FExePath = "/opt/google/chrome/chrome";
  e.FExeVersion = "119.0.6045.159";
  e.FExeIsABrowser = true;
  e.FURL = "https://erp.corp.example/finance/ledger?period=2023-11&view=summary";
  e.FWindowTitle = "Ledger - November 2023 - ERP - Google Chrome";
  e.FWindowClass = "Chrome_WidgetWin_1";
  e.FWindowRect = "0,0,1920,1080";
  e.FActiveTime = 42.5f;
  e.FAppResponseTime = 1.25f;
  e.FCursorWaitTime = 0.5f;
  e.FRUCPUUtil = 23.5f;
  e.FRURAMUtil = 61.0f;
  e.FHardwareConfigHash = "9F86D081884C7D659A2FEAA0C55AD015";
  e.FSoftwareConfigHash = "A3C2B1D4E5F60718293A4B5C6D7E8F90";
  TLmrEventPrivacy all;
  all.IncludeBrowserURL = all.IncludeBrowserWindowTitle = all.IncludeNonBrowserWindowTitle = true;
  e.SetPrivacy(all);
  return e.ToJSON();
}

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// Posts the bodies over one keep-alive connection; latencies in microseconds.
void RunConnection(const std::string& url, const std::vector<std::string>& bodies, std::vector<double>& latencies,
                   std::atomic<int64_t>& failures) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
  for (const auto& body : bodies) {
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

void Drive(benchmark::State& state, platform::THttpHandler handler) {
  const int connections = static_cast<int>(state.range(0));
  platform::THttpServerOptions options;
  options.Threads = 8;
  platform::THttpServer server(options, std::move(handler));
  std::string error;
  if (!server.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) +
                          "/?LogonID=CORP%5Canna.berg&TimeZoneBias=1&CurrentEndpointConfigTimestamp=1699990000000"
                          "&LmrDataFile=DataOutput-Lmrup-ActiveTime.json";
  std::vector<std::string> bodies;
  for (int i = 0; i < kRequestsPerConnection; ++i) bodies.push_back(RealisticEventJson(i));
  std::atomic<int64_t> failures{0};
  std::vector<double> all;
  for (auto _ : state) {
    std::vector<std::vector<double>> latencies(connections);
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
      threads.emplace_back([&, c] { RunConnection(url, bodies, latencies[c], failures); });
    for (auto& t : threads) t.join();
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  }
  server.Stop();
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) { return all.empty() ? 0.0 : all[static_cast<size_t>(p * (all.size() - 1))]; };
  state.SetItemsProcessed(state.iterations() * connections * kRequestsPerConnection);
  state.counters["p50_us"] = pct(0.50);
  state.counters["p99_us"] = pct(0.99);
  state.counters["failures"] = static_cast<double>(failures.load());
}

void BM_OkOnlyHandler(benchmark::State& state) {
  Drive(state, [](const platform::THttpRequest&, platform::THttpResponse& res) {
    res.Reason = "OK";
    res.Body = "OK";
    res.ContentType = "text/plain";
  });
}

void BM_EventUploadHandler(benchmark::State& state) {
  // trace as the running service has it by default: off, no event-log writes
  auto& dbg = DebugSettings();
  dbg.TraceOn = false;
  dbg.HideEnteringLeaving = true;
  dbg.EventLogOn = false;
  InitialiseDebugOutput();
  const std::string folder = (std::filesystem::temp_directory_path() / ("lmr_intake_bench_" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(folder);
  TLmrEndpointJSONConfig config("/opt/lumarel/bin");
  TLmrEventStaging staging(platform::SystemClock(), platform::SystemTimeZone());
  staging.StartStaging(folder, 5, 1000000);
  staging.InitialiseBulkExport(nullptr);
  TLmrEventUploadHandler handler(config, TEventAlertThresholds{-1, -1, -1, -1, -1}, staging,
                                 folder + "/EndpointConfigServerSide.json", nullptr, platform::SystemClock(),
                                 platform::SystemTimeZone());
  Drive(state, [&](const platform::THttpRequest& q, platform::THttpResponse& r) {
    handler.ProcessHTTPServerCommandGet(q, r);
  });
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace

BENCHMARK(BM_OkOnlyHandler)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EventUploadHandler)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
