#pragma once
// The per-user agents: one status row per active user session, the state rules that decide
// whether the agent runs there, and the launching and killing of the agent processes.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "AgentStatusTable.h"
#include "LmrEndpointJSONConfig.h"

#include "Platform.h"

namespace lmr {

class TLmrupStatusTableEntry {
public:
  uint32_t FWinSessionNo = 0;
  std::string FWinStationName;
  std::string FLmrUserSessionID;
  TDateTime FUserSessionStartTimeUTC = 0;
  std::string FLogonID;
  std::string FSID;
  TLmrUPStates FState = upsActivated;
  int64_t FLmrupPid = 0;
  int FLmrupPidChangeCount = 0;
  std::string FSuspendedRegistryFlagMatch;
  std::string FActivatedRegistryFlagMatch;
  std::string FUserGroups;
  std::string FSuspendedUserGroupMatch;
  std::string FActivatedUserGroupMatch;
  bool FHasDisplay = true;        // the session has a desktop the agent can run on
  bool FNoDisplayLogged = false;  // "not started: no display" was written for this row

  std::string ToNVPSummaryTableRow() const;
  // The 13 cells of the status page's agent table, HTML-escaped.
  std::string ToHTMLSummaryTableRow() const;
};

struct TSessionVsLmrupPidTableEntry {
  uint32_t FSessionNo = 0;
  int64_t FLmrupPid = 0;
};

class TAgentManagement : public IAgentStatusTable {
public:
  // agentPath: the full path of the agent program; processes are ours only when their
  // executable is exactly this file. Kills every running agent. Uses the session manager, process
  // table, process launcher, logon source and registry of the bundle.
  TAgentManagement(const TLmrEndpointJSONConfig& config, const std::string& computerName, std::string agentPath,
                   const platform::TPlatform& platform);
  ~TAgentManagement() override;

  uint32_t GetSessionIdfromPID(int pid) override;
  void UpdateLmrupStatusForEachUserSession() override;
  bool FindStatusRow(uint32_t session, TLmrupStatusRowInfo& row) override;
  TLmrUPStates GetSessionState(uint32_t session, std::string& stationName) override;
  TLmrUPStates UpdateSessionStateWithUserGroups(uint32_t session, const std::string& groups) override;
  int GetSessionLogonType(uint32_t session) override;
  int GetLogonTypeFromWMI(const std::string& computerName, const std::string& domainName,
                          const std::string& userName) override;

  // Starts a program as the session's user, in the agent's folder; 0 on failure.
  int64_t LaunchAppIntoDifferentSession(uint32_t session, const std::string& program, int& exitCode, bool wait,
                                        const std::vector<std::string>& args = {});
  void KillAllExistingAgentProcesses();
  // Ends the agent with this PID when it is our agent and runs in the session; true when it is gone.
  bool KillSingleAgentProcess(int64_t pid, uint32_t session);

  // The status page's rows, in session order.
  std::string ToHTMLSummaryTableRows();
  // Copies of the rows, in session order.
  std::vector<TLmrupStatusTableEntry> Rows();

private:
  void BuildSessionVsLmrupPidTable();
  void UpdateLmrupStatusTable();
  void UpdateLmrupStatusTableEntry(const std::string& domain, const std::string& user, uint32_t session,
                                   const std::string& station, const std::string& sid, int64_t logonTimeUtcMs,
                                   bool hasDisplay);
  void ApplyStateRules(TLmrupStatusTableEntry& row);
  void ProcessLmrupStatusTable();
  bool IsAgentRunning(int64_t pid) const;
  void RunPass();

  const TLmrEndpointJSONConfig& FLmrEndpointConfig;
  std::string FComputerName;
  std::string FAgentPath;
  platform::TPlatform FPlatform;
  std::recursive_mutex FLock;
  std::map<uint32_t, TLmrupStatusTableEntry> FLmrupStatusTable;
  std::map<uint32_t, TSessionVsLmrupPidTableEntry> FSessionVsLmrupPidTable;
};

}  // namespace lmr
