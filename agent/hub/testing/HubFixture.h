#pragma once
// A hub over fakes, with its folders in a temporary directory and the trace captured.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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
#include "LmrhubSvc.h"
#include "MemorySinks.h"
#include "PortOwner.h"

namespace lmr::testing {

namespace fs = std::filesystem;

// Records what the hub hands to its modules.
class TRecordingModule : public IHubModule {
public:
  void StartUp(THubState& hub, THubStartStage stage) override {
    Stages.push_back(stage);
    if (stage == THubStartStage::AgentsAndUploadQueue)
      hub.EventQueue.SetHandler([this](std::unique_ptr<TLmrEvent> e) { Events.push_back(std::move(e)); });
  }
  void UploadTimerFired(THubState&) override { ++UploadTicks; }
  void MaintenanceTimerFired(THubState&) override { ++MaintenanceTicks; }
  void Stop(THubState& hub) override {
    ++Stops;
    StopSawListenerClosed = hub.Stopping;
  }
  std::vector<THubStartStage> Stages;
  std::vector<std::unique_ptr<TLmrEvent>> Events;
  int UploadTicks = 0, MaintenanceTicks = 0, Stops = 0;
  bool StopSawListenerClosed = false;
};

using platform::testing::FreeLoopbackPort;

class THubFixture : public ::testing::Test {
protected:
  void SetUp() override {
    static int n = 0;
    Root = fs::temp_directory_path() / ("lmr_hub_" + std::to_string(getpid()) + "_" + std::to_string(++n));
    fs::remove_all(Root);
    fs::create_directories(Root / "bin");
    fs::create_directories(Root / "data");
    setenv("LMR_COMMON_APPDATA", (Root / "data").c_str(), 1);
    ResetDebugOutput();
    TDebugEnvironment env;
    env.DebugSink = &Trace;
    env.EventLogSink = &EventLog;
    env.Clock = &Clock;
    SetDebugEnvironment(env);
    Versions.FFiles[(Root / "bin" / "Lmrhub").string()].FileVersion = "3.1.0.7";
    Versions.FFiles[(Root / "bin" / "Lmrhub").string()].LegalCopyright = "(c) Lumarel";
  }
  void TearDown() override {
    if (Hub) {
      bool stopped = true;
      Hub->Stop(stopped);
    }
    Hub.reset();
    ResetDebugOutput();
    unsetenv("LMR_COMMON_APPDATA");
    fs::remove_all(Root);
  }

  void WriteConfig(const std::string& json) { std::ofstream(Root / "bin" / "EndpointConfig.json") << json; }
  std::string ConfigWithPort(int port, const std::string& extra = "") {
    return "{\"LmrHubDataPort\":" + std::to_string(port) +
           ",\"LmrHubDebugEnabled\":true,\"LmrHubDebugReportingLevel\":5,\"EventMessageRepeatFilterEnabled\":false" +
           extra + "}";
  }

  THubPlatform Platform() {
    THubPlatform p;
    p.Clock = &Clock;
    p.SystemInfo = &System;
    p.Processes = &Processes;
    p.Sessions = &Sessions;
    p.Logons = &Logons;
    p.PortOwner = PortOwner;
    p.Registry = &Registry;
    p.Versions = &Versions;
    p.Inventory = &Inventory;
    p.Perf = &Perf;
    p.ExePath = (Root / "bin" / "Lmrhub").string();
    return p;
  }
  void MakeHub() {
    Hub = std::make_unique<TLmrhubSvc>(Platform(), [this](int code) { ExitCodes.push_back(code); });
    Hub->AddModule(Module);
  }
  bool EventLogHas(int type, const std::string& text) const {
    for (auto& e : EventLog.Entries())
      if (e.EventType == type && e.Message.find(text) != std::string::npos) return true;
    return false;
  }

  fs::path Root;
  platform::testing::TFakeClock Clock;
  platform::testing::TFakeSystemInfo System;
  platform::testing::TFakeProcessTable Processes;
  platform::testing::TFakeSessionManager Sessions;
  platform::testing::TFakeLogonSource Logons;
  platform::TProcPortOwner RealPortOwner;
  platform::IPortOwner* PortOwner = &RealPortOwner;
  platform::testing::TFakeRegistry Registry;
  platform::testing::TFakeVersionInfo Versions;
  platform::testing::TFakeInventorySource Inventory;
  platform::testing::TFakePerfSource Perf;
  platform::testing::TMemoryDebugSink Trace;
  platform::testing::TMemoryEventLogSink EventLog;
  TRecordingModule Module;
  std::vector<int> ExitCodes;
  std::unique_ptr<TLmrhubSvc> Hub;
};

}  // namespace lmr::testing
