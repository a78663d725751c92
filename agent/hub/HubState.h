#pragma once
// Shared state of the hub service: created by start-up, used by the listener, the timers and the
// modules that do the hub's work.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "AgentStatusTable.h"
#include "LmrEndpointJSONConfig.h"
#include "LmrEvent.h"
#include "Platform.h"

namespace lmr {

// The platform bundle the hub runs on, and the running program's file; main() fills it with the
// Linux implementations, tests with fakes.
struct THubPlatform : platform::TPlatform {
  std::string ExePath;
};

struct TScratchpadHashValues {
  std::string FHardwarePropsMD5Hash;
  std::string FPrevHardwarePropsMD5Hash;
  std::string FSoftwarePropsMD5Hash;
  std::string FPrevSoftwarePropsMD5Hash;
};

// Lock order, where one is held while another is taken:
//   EventQueue -> AgentTable -> (the agent manager's own lock)
//   EventQueue -> Formatting -> PerfHistory
//   EventQueue -> HardwareTable or SoftwareTable
//   ConfigCheck, then HardwareTable, SoftwareTable and EventQueue, each released before the next.
struct THubLocks {
  std::mutex EventQueue;     // one whole listener request, the event queue and its handler
  std::mutex AgentTable;     // the agent status table
  std::mutex Download;       // swap of a downloaded configuration
  std::mutex ConfigCheck;    // the inventory change check
  std::mutex Formatting;     // formatting of one event into the upload queue
  std::mutex UploadQueue;    // the delivery pass over the upload queue
  std::mutex PerfHistory;    // the performance snapshot history
  std::mutex HardwareTable;  // hardware tables and the two hardware hashes
  std::mutex SoftwareTable;  // software tables and the two software hashes
};

// The event queue: adding an event runs its notification handler at once on the caller's thread,
// which owns the event from then on. Callers hold the event-queue lock. Add is false when the
// handler could not keep an event it should have kept (the listener then does not answer "OK").
class THubEventQueue {
public:
  using THandler = std::function<bool(std::unique_ptr<TLmrEvent>)>;
  template <typename F>
  void SetHandler(F handler) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, std::unique_ptr<TLmrEvent>>>)
      FHandler = [h = std::move(handler)](std::unique_ptr<TLmrEvent> e) mutable {
        h(std::move(e));
        return true;
      };
    else
      FHandler = std::move(handler);
  }
  bool Add(std::unique_ptr<TLmrEvent> event) { return FHandler ? FHandler(std::move(event)) : true; }

private:
  THandler FHandler;
};

// Where start-up hands over to a module (the step of start-up at which it runs).
enum class THubStartStage {
  AgentsAndUploadQueue,  // after the agent manager exists: fill the upload queue from the retry folder
  Performance,           // after the performance limits are set
  Inventory,             // after the listener: scratch-pad hashes exist, run the change check once
  RetryCache,            // last: the retry cache over the retry folder
};

struct THubState;

// A part of the hub's work. Every call runs on the main thread.
class IHubModule {
public:
  virtual ~IHubModule() = default;
  virtual void StartUp(THubState& hub, THubStartStage stage) { (void)hub, (void)stage; }
  virtual void UploadTimerFired(THubState& hub) { (void)hub; }
  virtual void MaintenanceTimerFired(THubState& hub) { (void)hub; }
  // Stop, after the listener and timers are off and before the agent manager is freed:
  // queued uploads go to the retry cache here.
  virtual void Stop(THubState& hub) { (void)hub; }
};

// A module's kept hub: set by its first call, before the listener's threads read it; later calls
// with the same hub write nothing.
inline void KeepHub(THubState*& kept, THubState& hub) {
  if (kept != &hub) kept = &hub;
}

struct THubState {
  THubPlatform Platform;

  std::string ExeFolder;
  std::string ComputerName;
  std::string ComputerDomain;
  std::string ComputerSID;
  std::string HubUser;
  std::string HubDomain;
  std::string IPAddress;  // nothing fills it

  std::unique_ptr<TLmrEndpointJSONConfig> Config;
  std::string ConfigJSONFilePath;
  std::string ConfigJSONPreviousFilePath;
  std::string ConfigOutputFilePath;
  std::string ConfigDownloadFilePath;
  std::string EventMessageFilePath;
  std::string ProductDataFolder;
  std::string HubFolder;
  std::string RetryFolder;
  std::string DataFolder;
  std::string SessionDisplayFolder;
  std::string NIEffectiveCapacityFilePath;
  std::string HardwareSavedValuesFilePath;
  std::string SoftwareSavedValuesFilePath;

  std::string Manufacturer;
  std::string WinVersionText;
  bool Portable = false;
  std::string HubVersion;
  std::string LegalText;
  std::string Banner;

  std::unique_ptr<IAgentStatusTable> AgentManager;
  THubEventQueue EventQueue;
  TScratchpadHashValues ScratchpadHashes;
  std::unique_ptr<THubLocks> Locks;
  std::atomic<bool> Stopping{false};
  std::atomic<bool> TransferWarning{false};
  int PerfSnapshotTickLimit = 0;
  int PerfHistoryMaxEntries = 0;

  // Hooks the other parts of the hub fill:
  // the status page from the request's query text (the page of the hub's status).
  std::function<std::string(const std::string& queryText)> BuildStatusPage;
  // round-trip data of remote sessions added to an event.
  std::function<void(TLmrEvent&)> PopulateEventWithRTTData;
};

}  // namespace lmr
