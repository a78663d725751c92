// The hub's local listener: requests per second and p99 latency of data posts from 10 and 100
// concurrent local posters (sender look-up, enrichment, formatting and the queue's file on disk),
// beside a listener on the same HTTP layer that only answers "OK"; and the cost of finding the
// sender of a connection among many sockets, by the kernel's socket table and by a table scan.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "FreePort.h"
#include "HttpClient.h"
#include "HttpServer.h"
#include "HubFakes.h"
#include "HubForwarder.h"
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

struct THubUnderTest : lmr::testing::THubFakes {
  platform::TNetlinkPortOwner NetlinkPortOwner;
  THubForwarder Forwarder;  // enrichment, formatting and the upload queue's files; no upload runs
  std::unique_ptr<TLmrhubSvc> Hub;
  uint16_t Port = 0;

  THubUnderTest() {
    MakeFolders(fs::temp_directory_path() / ("lmr_hub_bench_" + std::to_string(getpid())), nullptr);
    PortOwner = &NetlinkPortOwner;
    Port = platform::testing::FreeLoopbackPort();
    std::ofstream(Root / "bin" / "EndpointConfig.json")
        << "{\"LmrHubDataPort\":" << Port << ",\"LmrWebServiceURL\":\"http://127.0.0.1:9/LmrWebService\"}";
    Processes.FOwners[getpid()] = {"alice", "pc1"};
    Sessions.AddSession(3, "alice", 1000, 1709288102123LL);
    Sessions.SetPidSession(getpid(), 3);
    Hub = std::make_unique<TLmrhubSvc>(Platform(), nullptr);
    Hub->AddModule(Forwarder);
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

// Posters are processes of their own, as the per-user agents are: forked before the listener or
// any thread exists, each waits for the port, sends its share of 2000 requests one after another
// (a new connection each, as the agent does) and reports its latencies back through a pipe.
class TPosterProcesses {
public:
  explicit TPosterProcesses(int count) : FPerPoster(std::max(4, 2000 / count)) {
    for (int i = 0; i < count; ++i) {
      int go[2], back[2];
      if (pipe(go) != 0 || pipe(back) != 0) break;
      const pid_t pid = fork();
      if (pid == 0) {
        close(go[1]);
        close(back[0]);
        Post(go[0], back[1]);
        _exit(0);
      }
      close(go[0]);
      close(back[1]);
      FPosters.push_back({pid, go[1], back[0]});
    }
  }
  ~TPosterProcesses() {
    for (auto& p : FPosters) {
      if (p.Go >= 0) close(p.Go);
      if (p.Back >= 0) close(p.Back);
      waitpid(p.Pid, nullptr, 0);
    }
  }
  std::vector<pid_t> Pids() const {
    std::vector<pid_t> pids;
    for (auto& p : FPosters) pids.push_back(p.Pid);
    return pids;
  }
  // Starts them all at once and waits for their reports.
  void Run(benchmark::State& state, uint16_t port) {
    std::vector<double> latencies;
    int64_t failures = 0;
    for (auto _ : state) {
      for (auto& p : FPosters) {
        (void)!write(p.Go, &port, sizeof port);
        close(p.Go);
        p.Go = -1;
      }
      for (auto& p : FPosters) {
        double v;
        while (read(p.Back, &v, sizeof v) == static_cast<ssize_t>(sizeof v)) {
          if (v < 0) ++failures;
          latencies.push_back(std::abs(v));
        }
      }
    }
    std::sort(latencies.begin(), latencies.end());
    state.SetItemsProcessed(static_cast<int64_t>(latencies.size()));
    state.counters["p50_ms"] = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
    state.counters["failures"] = static_cast<double>(failures);
  }

private:
  struct TPoster {
    pid_t Pid;
    int Go, Back;
  };
  // In the child: a negative latency marks a failed request.
  void Post(int goFd, int backFd) const {
    uint16_t port = 0;
    if (read(goFd, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) return;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?Payload=Data";
    // The agent names its own process in every event.
    const std::string body = R"({"EventType":"ActiveTime","DCAPID":)" + std::to_string(getpid()) +
                             R"(,"ActiveTime":2.5,"ExeName":"bench"})";
    std::vector<double> mine;
    for (int i = 0; i < FPerPoster; ++i) {
      platform::THttpClientRequest rq;
      rq.Method = "POST";
      rq.Url = url;
      rq.Body = body;
      rq.TotalTimeoutMs = 30000;
      rq.Headers.emplace_back("Connection", "close");
      auto t0 = std::chrono::steady_clock::now();
      auto r = platform::HttpRequest(rq);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      mine.push_back(r.Status == 200 ? ms : -ms);
    }
    (void)!write(backFd, mine.data(), mine.size() * sizeof(double));
    close(backFd);
  }
  int FPerPoster;
  std::vector<TPoster> FPosters;
};

}  // namespace

static void BM_HubListenerDataPosts(benchmark::State& state) {
  TPosterProcesses posters(static_cast<int>(state.range(0)));
  THubUnderTest hub;
  if (!hub.Hub->ListenerActive()) {
    state.SkipWithError("listener did not start");
    return;
  }
  // Each poster is an agent in the user's session.
  for (pid_t pid : posters.Pids()) {
    hub.Processes.FOwners[pid] = {"alice", "pc1"};
    hub.Sessions.SetPidSession(pid, 3);
  }
  posters.Run(state, hub.Port);
  state.counters["queued"] = static_cast<double>(hub.Forwarder.UploadQueue().Count());
}
BENCHMARK(BM_HubListenerDataPosts)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same HTTP layer and options as the hub's listener, answering "OK" and nothing else.
static void BM_OkOnlyListener(benchmark::State& state) {
  TPosterProcesses posters(static_cast<int>(state.range(0)));
  platform::THttpServerOptions options;
  options.BindAddress = "127.0.0.1";
  options.Port = platform::testing::FreeLoopbackPort();
  platform::THttpServer server(options, [](const platform::THttpRequest&, platform::THttpResponse& rs) {
    rs.ContentType = "text/html";
    rs.SetHeader("Connection", "close");
    rs.Status = 200;
    rs.Reason = "OK";
    rs.Body = "OK";
  });
  std::string error;
  if (!server.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  posters.Run(state, server.Port());
}
BENCHMARK(BM_OkOnlyListener)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One sender lookup through the owner with N extra connections open.
static void RunSenderLookup(benchmark::State& state, platform::IPortOwner& owner) {
  TSocketBallast ballast(static_cast<int>(state.range(0)));
  TPorts ports(nullptr, owner);
  const uint16_t client = ballast.FirstClientPort(), server = ballast.ServerPort();
  int found = 0;
  for (auto _ : state) found = ports.GetSenderOfConnection("127.0.0.1", client, server).Pid;
  state.counters["sockets"] = static_cast<double>(ballast.Fds.size());
  state.counters["found_self"] = found == getpid() ? 1 : 0;
}

// The kernel's socket table (sock_diag), then the descriptors of the owner's processes.
static void BM_SenderLookup(benchmark::State& state) {
  platform::TNetlinkPortOwner owner;
  RunSenderLookup(state, owner);
}
BENCHMARK(BM_SenderLookup)->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// The same by scanning /proc/net/tcp and then the descriptors of every process.
static void BM_SenderLookupByTableScan(benchmark::State& state) {
  platform::TProcPortOwner owner;
  RunSenderLookup(state, owner);
}
BENCHMARK(BM_SenderLookupByTableScan)->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
