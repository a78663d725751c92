#pragma once
// The hub's view of the per-user agents' status table: one row per active user session.
#include <cstdint>
#include <string>

#include "LmrDateConvLib.h"
#include "LmrEndpointJSONConfig.h"

namespace lmr {

// A copy of one status-table row, as the listener and the status page read it.
struct TLmrupStatusRowInfo {
  uint32_t FWinSessionNo = 0;
  std::string FWinStationName;
  std::string FLmrUserSessionID;
  TDateTime FUserSessionStartTimeUTC = 0;
  std::string FLogonID;
  TLmrUPStates FState = upsMissing;
};

// Implemented by the agent manager. Callers hold the hub's agent-table lock; an implementation's
// own lock is taken inside it.
class IAgentStatusTable {
public:
  virtual ~IAgentStatusTable() = default;
  // Session number of a process; 0 when it cannot be found.
  virtual uint32_t GetSessionIdfromPID(int pid) = 0;
  // One pass over the sessions: adds new rows, removes rows of sessions that are gone.
  virtual void UpdateLmrupStatusForEachUserSession() = 0;
  virtual bool FindStatusRow(uint32_t session, TLmrupStatusRowInfo& row) = 0;
  // upsMissing when there is no row.
  virtual TLmrUPStates GetSessionState(uint32_t session, std::string& stationName) = 0;
  // Stores the groups the agent reported, runs a pass and returns the row's state.
  virtual TLmrUPStates UpdateSessionStateWithUserGroups(uint32_t session, const std::string& groups) = 0;
  // 0 when unknown.
  virtual int GetSessionLogonType(uint32_t session) = 0;
  virtual int GetLogonTypeFromWMI(const std::string& computerName, const std::string& domainName,
                                  const std::string& userName) = 0;
};

// "yyyy-mm-dd-hh-nn-ss-zzz" of the session start (UTC): computer (lower case) + "#" + session + "#" + start.
std::string MakeLmrUserSessionID(const std::string& computerName, uint32_t session, TDateTime startUtc);

}  // namespace lmr
