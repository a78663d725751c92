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

#include "FreePort.h"
#include "HubFakes.h"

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

class THubFixture : public ::testing::Test, public THubFakes {
protected:
  void SetUp() override {
    static int n = 0;
    MakeFolders(fs::temp_directory_path() / ("lmr_hub_" + std::to_string(getpid()) + "_" + std::to_string(++n)),
                &Clock);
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

  void MakeHub() {
    Hub = std::make_unique<TLmrhubSvc>(Platform(), [this](int code) { ExitCodes.push_back(code); });
    Hub->AddModule(Module);
  }
  bool EventLogHas(int type, const std::string& text) const {
    for (auto& e : EventLog.Entries())
      if (e.EventType == type && e.Message.find(text) != std::string::npos) return true;
    return false;
  }

  TRecordingModule Module;
  std::vector<int> ExitCodes;
  std::unique_ptr<TLmrhubSvc> Hub;
};

}  // namespace lmr::testing
