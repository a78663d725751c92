#include "DebugService.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Debug.h"
#include "FakeServiceHost.h"
#include "ServiceHost.h"

using namespace lmr;

namespace {

// Records what the runner does with it; behaviour chosen per test.
class TRecordingModule : public TServiceModule {
public:
  explicit TRecordingModule(std::string name, std::vector<std::string>* order = nullptr)
      : TServiceModule(std::move(name)), FOrder(order) {}

  void Start(bool& started) override {
    FStartThread = std::this_thread::get_id();
    if (FStartThrows) throw std::runtime_error("database unreachable");
    started = !FRefuseStart;
    std::lock_guard<std::mutex> lock(FMutex);
    FStarted = true;
    FChanged.notify_all();
  }
  bool HasExecuteHandler() const override { return FWithExecute; }
  void Execute(TDebugServiceThread& thread) override {
    if (FExecuteThrows) throw std::runtime_error("loop broke");
    while (!thread.WaitForRequest(1000)) ++FLoops;
  }
  void Stop(bool& stopped) override {
    FStopThread = std::this_thread::get_id();
    ++FStops;
    if (FOrder) FOrder->push_back(Name());
    stopped = true;
  }
  void LogMessage(const std::string& text, int eventType) override {
    std::lock_guard<std::mutex> lock(FMutex);
    FLogged.push_back(text);
    FLoggedTypes.push_back(eventType);
    FChanged.notify_all();
  }
  void WaitStartedOrLogged() {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FStarted || !FLogged.empty(); });
  }

  bool FStartThrows = false, FRefuseStart = false, FWithExecute = false, FExecuteThrows = false;
  std::thread::id FStartThread, FStopThread;
  std::atomic<int> FStops{0};
  std::atomic<int> FLoops{0};
  std::vector<std::string> FLogged;
  std::vector<int> FLoggedTypes;
  std::vector<std::string>* FOrder;
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FStarted = false;
};

}  // namespace

TEST(DebugServiceApplication, RunsUntilSigintThenStopsAndJoins) {
  platform::IServiceHost& host = platform::SystemServiceHost();  // installs the signal handlers
  TRecordingModule module("LmrWebServiceSvc");
  module.FWithExecute = true;
  TDebugServiceApplication app(host);
  app.AddModule(module);
  std::thread signaller([&] {
    module.WaitStartedOrLogged();
    kill(getpid(), SIGINT);
  });
  int rc = app.Run();
  signaller.join();
  EXPECT_EQ(rc, 0);
  EXPECT_NE(module.FStartThread, std::this_thread::get_id());
  EXPECT_EQ(module.FStopThread, module.FStartThread);
  EXPECT_EQ(module.FStops.load(), 1);
  EXPECT_EQ(module.Tag, nullptr);  // thread joined and freed
  EXPECT_TRUE(module.FLogged.empty());
}

TEST(DebugServiceApplication, StartExceptionEndsRunWithText) {
  platform::testing::TFakeServiceHost host;
  TRecordingModule module("LmrDBServiceSvc");
  module.FStartThrows = true;
  TDebugServiceApplication app(host);
  app.AddModule(module);
  EXPECT_EQ(app.Run(), 1);
  ASSERT_EQ(module.FLogged.size(), 1u);
  EXPECT_EQ(module.FLogged[0], "Service failed on start: database unreachable");
  EXPECT_EQ(module.FLoggedTypes[0], etError);
  EXPECT_EQ(module.FStops.load(), 0);
  EXPECT_EQ(module.Tag, nullptr);
}

TEST(DebugServiceApplication, RefusedStartEndsRunAndStopsModule) {
  platform::testing::TFakeServiceHost host;
  TRecordingModule module("LmrDBServiceSvc");
  module.FRefuseStart = true;
  TDebugServiceApplication app(host);
  app.AddModule(module);
  EXPECT_EQ(app.Run(), 1);
  EXPECT_EQ(host.QuitsPosted(), 1);
  EXPECT_EQ(module.FStops.load(), 1);
  EXPECT_TRUE(module.FLogged.empty());
}

TEST(DebugServiceApplication, ExecuteExceptionIsLoggedAndRunGoesOnUntilStop) {
  platform::testing::TFakeServiceHost host;
  TRecordingModule broken("LmrWebServiceSvc");
  broken.FWithExecute = true;
  broken.FExecuteThrows = true;
  TDebugServiceApplication app(host);
  app.AddModule(broken);
  std::thread stopper([&] {
    broken.WaitStartedOrLogged();
    host.WaitUntilWaiting();
    host.SimulateStopSignal();
  });
  EXPECT_EQ(app.Run(), 0);
  stopper.join();
  ASSERT_EQ(broken.FLogged.size(), 1u);
  EXPECT_EQ(broken.FLogged[0], "Service failed on execute: loop broke");
}

TEST(DebugServiceApplication, TerminateThreadsStopsLastModuleFirst) {
  platform::testing::TFakeServiceHost host;
  std::vector<std::string> order;
  TRecordingModule first("first", &order), second("second", &order), third("third", &order);
  third.FWithExecute = true;
  TDebugServiceApplication app(host);
  app.AddModule(first);
  app.AddModule(second);
  app.AddModule(third);
  std::thread stopper([&] {
    for (auto* m : {&first, &second, &third}) m->WaitStartedOrLogged();
    host.WaitUntilWaiting();
    host.SimulateStopSignal();
  });
  EXPECT_EQ(app.Run(), 0);
  stopper.join();
  EXPECT_EQ(order, (std::vector<std::string>{"third", "second", "first"}));
  for (auto* m : {&first, &second, &third}) EXPECT_EQ(m->Tag, nullptr);
}

// Work that never looks for requests (a long statement) ends only through StopRequested, which
// comes on the stopping thread; the stop handler then runs on the module's own thread.
class TBusyModule : public TServiceModule {
public:
  TBusyModule() : TServiceModule("LmrDBServiceSvc") {}
  bool HasExecuteHandler() const override { return true; }
  void Execute(TDebugServiceThread&) override {
    std::unique_lock<std::mutex> lock(FMutex);
    FBusy = true;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FCancelled; });
  }
  void StopRequested() override {
    std::lock_guard<std::mutex> lock(FMutex);
    FRequestThread = std::this_thread::get_id();
    FCancelled = true;
    FChanged.notify_all();
  }
  void Stop(bool& stopped) override {
    FStopThread = std::this_thread::get_id();
    stopped = true;
  }
  void WaitBusy() {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FBusy; });
  }
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FBusy = false, FCancelled = false;
  std::thread::id FRequestThread, FStopThread;
};

TEST(DebugServiceApplication, StopRequestReachesABusyModuleFromTheStoppingThread) {
  platform::testing::TFakeServiceHost host;
  TBusyModule module;
  TDebugServiceApplication app(host);
  app.AddModule(module);
  std::thread stopper([&] {
    module.WaitBusy();
    host.WaitUntilWaiting();
    host.SimulateStopSignal();
  });
  EXPECT_EQ(app.Run(), 0);
  stopper.join();
  EXPECT_EQ(module.FRequestThread, std::this_thread::get_id());
  EXPECT_NE(module.FStopThread, std::thread::id());
  EXPECT_NE(module.FStopThread, module.FRequestThread);
}

TEST(DebugServiceApplication, DebugArgument) {
  const char* withDebug[] = {"LmrDBService", "-debug"};
  const char* without[] = {"LmrDBService", "-install"};
  const char* alone[] = {"LmrDBService"};
  EXPECT_TRUE(platform::IsDebugRunArgument(2, withDebug));
  EXPECT_FALSE(platform::IsDebugRunArgument(2, without));
  EXPECT_FALSE(platform::IsDebugRunArgument(1, alone));
}
