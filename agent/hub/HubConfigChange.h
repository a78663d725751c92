#pragma once
// The inventory change check: the machine's hardware and software inventory against the saved
// one, a "ConfigChange" event through the hub's event queue when anything changed, and the
// scratch-pad hashes every forwarded event carries.
#include <memory>

#include "HardwarePropsTableWrapper.h"
#include "HubState.h"
#include "SoftwarePropsTableWrapper.h"

namespace lmr {

class THubMaintenance;

class THubConfigChangeCheck : public IHubModule {
public:
  // Runs the first check right after the listener has started.
  void StartUp(THubState& hub, THubStartStage stage) override;
  // The maintenance tick runs the later checks (it holds the configuration-check lock).
  void Connect(THubMaintenance& maintenance);

  void CheckForConfigChanges(THubState& hub);
  void PopulateHardwarePropsTables(THubState& hub);
  void PopulateSoftwarePropsTables(THubState& hub);
  // True when no event was needed or the event was put into the event queue.
  bool SendConfigChangeEvent(THubState& hub);
  void SaveHardwarePropsCurrentTable(THubState& hub);
  void SaveSoftwarePropsCurrentTable(THubState& hub);
  void DestroyHardwarePropsTableWrapper();
  void DestroySoftwarePropsTableWrapper();

private:
  std::unique_ptr<THardwarePropsTableWrapper> FHardware;
  std::unique_ptr<TSoftwarePropsTableWrapper> FSoftware;
};

}  // namespace lmr
