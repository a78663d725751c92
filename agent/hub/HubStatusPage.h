#pragma once
// The hub's status page ("/status" on the local listener).
#include <functional>
#include <string>

#include "HubState.h"

namespace lmr {

class TEventTypeInfoTable;

class THubStatusPage : public IHubModule {
public:
  explicit THubStatusPage(const TEventTypeInfoTable& stats) : FStats(stats) {}
  void StartUp(THubState& hub, THubStartStage stage) override;

  std::string WebServiceCreateStatusResponse(THubState& hub, const std::string& queryText);

  // The agent table's rows (13 cells each), built by the agent manager under the agent-table lock.
  std::function<std::string(THubState&)> AgentTableRows;

private:
  const TEventTypeInfoTable& FStats;
};

std::string LmrupStateName(TLmrUPStates state);

}  // namespace lmr
