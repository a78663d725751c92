// The hub's local listener: requests per second and p99 latency of data posts from 10 and 100
// concurrent local posters, and the cost of finding the sender of a connection among many sockets.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeInventorySource.h"
#include "FakeLogonSource.h"
#include "FakePerfSource.h"
#include "FakeProcessTable.h"
#include "FakeRegistry.h"
#include "FakeSessionManager.h"
#include "FakeSystemInfo.h"
#include "FakeVersionInfo.h"
#include "FreePort.h"
#include "HttpClient.h"
#include "LmrhubSvc.h"
#include "MemorySinks.h"
#include "PortOwner.h"
#include "Ports.h"

using namespace lmr;
namespace fs = std::filesystem;
namespace pt = lmr::platform::testing;

namespace {

// Loopback connections held open (one more than asked, the one looked up) so that the TCP table
// and our descriptor table are large.
struct TSocketBallast {
  std::vector<int> Fds;
  explicit TSocketBallast(int connections) {
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(server, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(server, 4096);
    socklen_t len = sizeof(a);
    getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
    Fds.push_back(server);
    for (int i = 0; i <= connections; ++i) {
      int c = socket(AF_INET, SOCK_STREAM, 0);
      if (c < 0 || connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) break;
      int s = accept(server, nullptr, nullptr);
      Fds.push_back(c);
      if (s >= 0) Fds.push_back(s);
    }
  }
  ~TSocketBallast() {
    for (int fd : Fds) close(fd);
  }
  // Local port of the first client socket.
  uint16_t FirstClientPort() const {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(Fds.at(1), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  uint16_t ServerPort() const {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(Fds.at(0), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
};

struct THubUnderTest {
  fs::path Root;
  pt::TFakeClock Clock;
  pt::TFakeSystemInfo System;
  pt::TFakeProcessTable Processes;
  pt::TFakeSessionManager Sessions;
  pt::TFakeLogonSource Logons;
  platform::TProcPortOwner PortOwner;
  pt::TFakeRegistry Registry;
  pt::TFakeVersionInfo Versions;
  pt::TFakeInventorySource Inventory;
  pt::TFakePerfSource Perf;
  pt::TMemoryDebugSink Trace;
  pt::TMemoryEventLogSink EventLog;
  std::atomic<int64_t> Queued{0};
  std::unique_ptr<TLmrhubSvc> Hub;
  uint16_t Port = 0;

  struct TCounter : IHubModule {
    std::atomic<int64_t>* Count;
    void StartUp(THubState& hub, THubStartStage stage) override {
      if (stage == THubStartStage::AgentsAndUploadQueue)
        hub.EventQueue.SetHandler([this](std::unique_ptr<TLmrEvent>) { ++*Count; });
    }
  } Counter;

  THubUnderTest() {
    Root = fs::temp_directory_path() / ("lmr_hub_bench_" + std::to_string(getpid()));
    fs::create_directories(Root / "bin");
    fs::create_directories(Root / "data");
    setenv("LMR_COMMON_APPDATA", (Root / "data").c_str(), 1);
    ResetDebugOutput();
    TDebugEnvironment env;
    env.DebugSink = &Trace;
    env.EventLogSink = &EventLog;
    SetDebugEnvironment(env);
    Port = platform::testing::FreeLoopbackPort();
    std::ofstream(Root / "bin" / "EndpointConfig.json") << "{\"LmrHubDataPort\":" << Port << "}";
    Processes.FOwners[getpid()] = {"alice", "pc1"};
    Sessions.AddSession(3, "alice", 1000, 1709288102123LL);
    Sessions.SetPidSession(getpid(), 3);
    THubPlatform p;
    p.Clock = &Clock;
    p.SystemInfo = &System;
    p.Processes = &Processes;
    p.Sessions = &Sessions;
    p.Logons = &Logons;
    p.PortOwner = &PortOwner;
    p.Registry = &Registry;
    p.Versions = &Versions;
    p.Inventory = &Inventory;
    p.Perf = &Perf;
    p.ExePath = (Root / "bin" / "Lmrhub").string();
    Counter.Count = &Queued;
    Hub = std::make_unique<TLmrhubSvc>(p, nullptr);
    Hub->AddModule(Counter);
    Hub->StartUp();
  }
  ~THubUnderTest() {
    bool stopped = true;
    Hub->Stop(stopped);
    Hub.reset();
    ResetDebugOutput();
    fs::remove_all(Root);
  }
};

}  // namespace

static void BM_HubListenerDataPosts(benchmark::State& state) {
  const int posters = static_cast<int>(state.range(0));
  const int perPoster = std::max(4, 2000 / posters);
  THubUnderTest hub;
  if (!hub.Hub->ListenerActive()) {
    state.SkipWithError("listener did not start");
    return;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(hub.Port) + "/?Payload=Data";
  const std::string body = R"({"EventType":"ActiveTime","ActiveTime":2.5,"ExeName":"bench"})";
  std::mutex latLock;
  std::vector<double> latencies;
  std::atomic<int64_t> failures{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int c = 0; c < posters; ++c)
      threads.emplace_back([&] {
        std::vector<double> mine;
        for (int i = 0; i < perPoster; ++i) {
          platform::THttpClientRequest rq;
          rq.Method = "POST";
          rq.Url = url;
          rq.Body = body;
          rq.TotalTimeoutMs = 30000;
          auto t0 = std::chrono::steady_clock::now();
          auto r = platform::HttpRequest(rq);
          mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
          if (r.Status != 200) ++failures;
        }
        std::lock_guard<std::mutex> lock(latLock);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    for (auto& t : threads) t.join();
  }
  std::sort(latencies.begin(), latencies.end());
  state.SetItemsProcessed(state.iterations() * posters * perPoster);
  state.counters["p50_ms"] = latencies.empty() ? 0 : latencies[latencies.size() / 2];
  state.counters["p99_ms"] = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
  state.counters["failures"] = static_cast<double>(failures.load());
  state.counters["queued"] = static_cast<double>(hub.Queued.load());
}
BENCHMARK(BM_HubListenerDataPosts)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One sender lookup (TCP tables, then the descriptors of every process) with N extra connections open.
static void BM_SenderLookup(benchmark::State& state) {
  TSocketBallast ballast(static_cast<int>(state.range(0)));
  platform::TProcPortOwner owner;
  TPorts ports(nullptr, owner);
  const uint16_t client = ballast.FirstClientPort(), server = ballast.ServerPort();
  int found = 0;
  for (auto _ : state) found = ports.GetSenderOfConnection("127.0.0.1", client, server).Pid;
  state.counters["sockets"] = static_cast<double>(ballast.Fds.size());
  state.counters["found_self"] = found == getpid() ? 1 : 0;
}
BENCHMARK(BM_SenderLookup)->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
