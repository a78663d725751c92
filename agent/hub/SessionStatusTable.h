#pragma once
// Status table kept from the session layer alone: rows for the active sessions with a user, each
// in the activated state. It starts and stops no agent; the agent manager replaces it.
#include <map>
#include <mutex>

#include "AgentStatusTable.h"

namespace lmr::platform {
class ILogonSource;
class ISessionManager;
}  // namespace lmr::platform

namespace lmr {

class TSessionStatusTable : public IAgentStatusTable {
public:
  TSessionStatusTable(const platform::ISessionManager& sessions, const platform::ILogonSource& logons,
                      std::string computerName);
  uint32_t GetSessionIdfromPID(int pid) override;
  void UpdateLmrupStatusForEachUserSession() override;
  bool FindStatusRow(uint32_t session, TLmrupStatusRowInfo& row) override;
  TLmrUPStates GetSessionState(uint32_t session, std::string& stationName) override;
  TLmrUPStates UpdateSessionStateWithUserGroups(uint32_t session, const std::string& groups) override;
  int GetSessionLogonType(uint32_t session) override;
  int GetLogonTypeFromWMI(const std::string& computerName, const std::string& domainName,
                          const std::string& userName) override;

private:
  const platform::ISessionManager& FSessions;
  const platform::ILogonSource& FLogons;
  std::string FComputerName;
  std::mutex FLock;
  std::map<uint32_t, TLmrupStatusRowInfo> FRows;
};

}  // namespace lmr
