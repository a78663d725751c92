#include "SessionStatusTable.h"

#include <cstdio>
#include <set>

#include "Debug.h"
#include "LmrLib.h"
#include "LogonSource.h"
#include "SessionManager.h"

namespace lmr {

std::string MakeLmrUserSessionID(const std::string& computerName, uint32_t session, TDateTime startUtc) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(startUtc, y, mo, d, h, mi, s, ms);
  char stamp[40];
  std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d-%02d-%02d-%02d-%03d", y, mo, d, h, mi, s, ms);
  return text::LowerCase(computerName) + "#" + std::to_string(session) + "#" + stamp;
}

TSessionStatusTable::TSessionStatusTable(const platform::ISessionManager& sessions,
                                         const platform::ILogonSource& logons, std::string computerName)
    : FSessions(sessions), FLogons(logons), FComputerName(std::move(computerName)) {}

uint32_t TSessionStatusTable::GetSessionIdfromPID(int pid) { return pid > 0 ? FSessions.SessionOfPid(pid) : 0; }

void TSessionStatusTable::UpdateLmrupStatusForEachUserSession() {
  try {
    std::lock_guard<std::mutex> lock(FLock);
    std::set<uint32_t> seen;
    for (auto& s : FSessions.UserSessions()) {
      if (s.State != platform::TSessionState::Active || s.UserName.empty()) continue;
      seen.insert(s.Number);
      if (FRows.count(s.Number)) continue;
      TLmrupStatusRowInfo row;
      row.FWinSessionNo = s.Number;
      row.FWinStationName = s.StationName();
      row.FUserSessionStartTimeUTC = ConvEpochTimeMilliToUTCDateTime(s.LogonTimeUtcMs);
      row.FLmrUserSessionID = MakeLmrUserSessionID(FComputerName, s.Number, row.FUserSessionStartTimeUTC);
      row.FLogonID = text::LowerCase(FComputerName) + "\\" + s.UserName;
      row.FState = upsActivated;
      FRows[s.Number] = row;
    }
    for (auto it = FRows.begin(); it != FRows.end();)
      it = seen.count(it->first) ? std::next(it) : FRows.erase(it);
  } catch (const std::exception& e) {
    ReportException("UpdateLmrStatusTable", e);
  }
}

bool TSessionStatusTable::FindStatusRow(uint32_t session, TLmrupStatusRowInfo& row) {
  std::lock_guard<std::mutex> lock(FLock);
  auto it = FRows.find(session);
  if (it == FRows.end()) return false;
  row = it->second;
  return true;
}

TLmrUPStates TSessionStatusTable::GetSessionState(uint32_t session, std::string& stationName) {
  TLmrupStatusRowInfo row;
  if (!FindStatusRow(session, row)) return upsMissing;
  stationName = row.FWinStationName;
  return row.FState;
}

TLmrUPStates TSessionStatusTable::UpdateSessionStateWithUserGroups(uint32_t session, const std::string&) {
  TLmrupStatusRowInfo row;
  if (!FindStatusRow(session, row)) return upsMissing;
  UpdateLmrupStatusForEachUserSession();
  return FindStatusRow(session, row) ? row.FState : upsMissing;
}

int TSessionStatusTable::GetSessionLogonType(uint32_t session) { return FLogons.SessionLogonType(session); }

int TSessionStatusTable::GetLogonTypeFromWMI(const std::string&, const std::string&, const std::string&) { return 0; }

}  // namespace lmr
