#include "AgentManagement.h"

#include <cmath>
#include <deque>
#include <memory>
#include <set>

#include "Debug.h"
#include "HubStatusPage.h"
#include "LmrHTMLTableBuilder.h"
#include "LmrAgentLib.h"
#include "LmrLib.h"
#include "LogonDelayWMI.h"
#include "LogonSource.h"
#include "ProcessLauncher.h"
#include "ProcessMetrics.h"
#include "ProcessTable.h"
#include "Registry.h"
#include "SessionManager.h"

namespace lmr {

namespace {

void Diag(const std::string& text, int level = 2) { WriteErrorOrDiagnosticEntry(text, etDiagnostic, level); }

void ReportWithStack(const std::string& routine, const std::exception& e) {
  WriteErrorOrDiagnosticEntry(routine + " Error: " + e.what() + "\r\n" + platform::CurrentCallStack(), etError, 1);
}

std::vector<std::string> SplitGroups(const std::string& groups) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= groups.size()) {
    size_t end = groups.find(';', start);
    if (end == std::string::npos) end = groups.size();
    out.push_back(groups.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string JoinList(const std::vector<std::string>& list) {
  std::string out;
  for (auto& s : list) out += (out.empty() ? "" : ";") + s;
  return out;
}

void SetFlagMatch(std::string& match, const std::string& hive, bool set) {
  if (set) {
    if (match.find(hive) == std::string::npos) match += hive;
  } else {
    size_t p;
    while ((p = match.find(hive)) != std::string::npos) match.erase(p, hive.size());
  }
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::string TLmrupStatusTableEntry::ToNVPSummaryTableRow() const {
  return "LogonID=" + FLogonID + ", WinSessionNo=" + std::to_string(FWinSessionNo) +
         ", WinStationName=" + FWinStationName + ", LmrUserSessionID =" + FLmrUserSessionID + ", SID=" + FSID +
         ", State=" + LmrupStateName(FState) + ", LmrPid=" + std::to_string(FLmrupPid) +
         ", LmrPidChangeCount=" + std::to_string(FLmrupPidChangeCount) +
         ", SuspendedRegHive=" + FSuspendedRegistryFlagMatch + ", UserGroups=" + FUserGroups +
         ", SuspendedGroup=" + FSuspendedUserGroupMatch + ", ActivatedGroup=" + FActivatedUserGroupMatch;
}

std::string TLmrupStatusTableEntry::ToHTMLSummaryTableRow() const {
  const std::string cells[] = {FLogonID, std::to_string(FWinSessionNo), FWinStationName, FLmrUserSessionID, FSID,
                               LmrupStateName(FState), std::to_string(FLmrupPid), std::to_string(FLmrupPidChangeCount),
                               FSuspendedRegistryFlagMatch, FActivatedRegistryFlagMatch, FUserGroups,
                               FSuspendedUserGroupMatch, FActivatedUserGroupMatch};
  std::string out = "<tr><td>";
  bool first = true;
  for (const auto& c : cells) {
    if (!first) out += "</td><td>";
    first = false;
    AppendHTMLEscaped(out, c);
  }
  return out + "</td></tr>";
}

TAgentManagement::TAgentManagement(const TLmrEndpointJSONConfig& config, const std::string& computerName,
                                   std::string agentPath, const platform::TPlatform& platform)
    : FLmrEndpointConfig(config),
      FComputerName(text::LowerCase(computerName)),
      FAgentPath(std::move(agentPath)),
      FPlatform(platform) {
  KillAllExistingAgentProcesses();
}

TAgentManagement::~TAgentManagement() { KillAllExistingAgentProcesses(); }

uint32_t TAgentManagement::GetSessionIdfromPID(int pid) {
  try {
    return pid > 0 ? FPlatform.Sessions->SessionOfPid(pid) : 0;
  } catch (...) {
    TraceCaughtException("TAgentManagement.GetSessionIdfromPID");
    return 0;
  }
}

void TAgentManagement::UpdateLmrupStatusForEachUserSession() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  RunPass();
}

void TAgentManagement::RunPass() {
  BuildSessionVsLmrupPidTable();
  UpdateLmrupStatusTable();
  ProcessLmrupStatusTable();
  FSessionVsLmrupPidTable.clear();
}

// Our agents are the processes whose executable is the agent program itself, not any of that name.
void TAgentManagement::BuildSessionVsLmrupPidTable() {
  FSessionVsLmrupPidTable.clear();
  try {
    for (auto& p : FPlatform.Processes->List()) {
      if (p.Pid <= 0 || p.ExePath != FAgentPath) continue;
      uint32_t session = GetSessionIdfromPID(p.Pid);
      FSessionVsLmrupPidTable[session] = {session, p.Pid};
    }
  } catch (const std::exception& e) {
    ReportWithStack("UpdateLmrupStatusForEachUserSession", e);
  }
}

bool TAgentManagement::IsAgentRunning(int64_t pid) const {
  for (auto& [session, entry] : FSessionVsLmrupPidTable)
    if (entry.FLmrupPid == pid) return true;
  return false;
}

void TAgentManagement::UpdateLmrupStatusTable() {
  try {
    Diag("UpdateLmrStatusTable: Adding sessions from the Lmr status table");
    std::vector<platform::TUserSession> sessions;
    try {
      sessions = FPlatform.Sessions->UserSessions();
    } catch (const std::exception& e) {
      WriteErrorOrDiagnosticEntry(std::string("UpdateLmrStatusTable Error: ") + e.what(), etError, 2);
      return;
    }
    Diag("UpdateLmrStatusTable: NumSessions: " + std::to_string(sessions.size()));
    std::set<uint32_t> seen;
    for (size_t i = 0; i < sessions.size(); ++i) {
      auto& s = sessions[i];
      if (s.State != platform::TSessionState::Active) continue;
      std::string domain = FComputerName;
      Diag("UpdateLmrStatusTable: SessionIndex: " + std::to_string(i) + " DomainNameStr: " + domain);
      Diag("UpdateLmrStatusTable: SessionIndex: " + std::to_string(i) + " UserNameStr: " + s.UserName);
      if (s.UserName.empty()) continue;
      std::string station = s.StationName();
      // A session without an X display (or a Wayland one) has no desktop for the agent.
      const bool hasDisplay = !s.Display.empty() || s.Type == "wayland";
      UpdateLmrupStatusTableEntry(domain, s.UserName, s.Number, station, platform::SidFromUid(s.Uid),
                                  s.LogonTimeUtcMs, hasDisplay);
      seen.insert(s.Number);
      Diag("UpdateLmrStatusTable: Added Session No: " + std::to_string(s.Number) + "  WinStation: " + station +
           " DomainName: " + domain + " UserName: " + s.UserName);
    }
    Diag("UpdateLmrStatusTable: Removing deleted sessions from the Lmr status table");
    for (auto it = FLmrupStatusTable.begin(); it != FLmrupStatusTable.end();) {
      if (seen.count(it->first)) {
        ++it;
        continue;
      }
      Diag("UpdateLmrStatusTable: Removed SessionNo: " + std::to_string(it->first));
      it = FLmrupStatusTable.erase(it);
    }
  } catch (const std::exception& e) {
    ReportWithStack("UpdateLmrStatusTable", e);
  }
}

void TAgentManagement::UpdateLmrupStatusTableEntry(const std::string& domain, const std::string& user,
                                                   uint32_t session, const std::string& station,
                                                   const std::string& sid, int64_t logonTimeUtcMs,
                                                   bool hasDisplay) {
  try {
    auto it = FLmrupStatusTable.find(session);
    if (it == FLmrupStatusTable.end()) {
      TLmrupStatusTableEntry row;
      row.FWinSessionNo = session;
      row.FWinStationName = station;
      row.FLogonID = text::LowerCase(domain) + "\\" + user;
      row.FSID = sid;
      row.FState = upsActivated;
      row.FUserSessionStartTimeUTC = ConvEpochTimeMilliToUTCDateTime(logonTimeUtcMs);
      row.FLmrUserSessionID = MakeLmrUserSessionID(FComputerName, session, row.FUserSessionStartTimeUTC);
      auto agent = FSessionVsLmrupPidTable.find(session);
      row.FLmrupPid = agent == FSessionVsLmrupPidTable.end() ? 0 : agent->second.FLmrupPid;
      it = FLmrupStatusTable.emplace(session, row).first;
    }
    TLmrupStatusTableEntry& row = it->second;
    row.FHasDisplay = hasDisplay;
    // A vanished agent is cleared so that it is started again. Only a disappearance while the
    // row is activated counts as a restart: our own kills clear the PID themselves, and an
    // agent ends by itself when told that its session is suspended.
    if (row.FLmrupPid != 0 && !IsAgentRunning(row.FLmrupPid)) {
      Diag("UpdateLmrupStatusTableEntry: Lmr pid " + std::to_string(row.FLmrupPid) + " for session " +
           std::to_string(session) + " no longer exists. ");
      if (row.FState == upsActivated) row.FLmrupPidChangeCount += 1;
      row.FLmrupPid = 0;
    }
    // An agent already running in the session (started by the user, or by an earlier run of the
    // hub) is taken on instead of starting a second one.
    if (row.FLmrupPid == 0) {
      auto agent = FSessionVsLmrupPidTable.find(session);
      if (agent != FSessionVsLmrupPidTable.end()) {
        row.FLmrupPid = agent->second.FLmrupPid;
        Diag("UpdateLmrupStatusTableEntry: Lmr pid " + std::to_string(row.FLmrupPid) + " running in session " +
                 std::to_string(session) + " adopted.",
             1);
      }
    }
    if (FLmrEndpointConfig.FAgentMaxRestarts > 0 && row.FLmrupPidChangeCount > FLmrEndpointConfig.FAgentMaxRestarts)
      row.FState = upsStopped;
    if (row.FUserGroups.empty()) return;
    Diag("UpdateLmrupStatusTableEntry Start: " + row.ToNVPSummaryTableRow());
    ApplyStateRules(row);
    Diag("UpdateLmrupStatusTableEntry: End: " + row.ToNVPSummaryTableRow());
    Diag("UpdateLmrupStatusTableEntry: SessionNo: " + std::to_string(session) +
         " CurrentState: " + LmrupStateName(row.FState));
  } catch (const std::exception& e) {
    ReportWithStack("UpdateLmrupStatusTableEntry", e);
  }
}

void TAgentManagement::ApplyStateRules(TLmrupStatusTableEntry& row) {
  const auto& cfg = FLmrEndpointConfig;
  bool suspendByDefault = cfg.FAgentDefaultState == upsSuspended;
  if (cfg.FAgentDefaultState != upsActivated && !suspendByDefault) return;
  const auto& filters = suspendByDefault ? cfg.FActivatedUserGroupsList : cfg.FSuspendedUserGroupsList;
  std::string& groupMatch = suspendByDefault ? row.FActivatedUserGroupMatch : row.FSuspendedUserGroupMatch;
  std::string& flagMatch = suspendByDefault ? row.FActivatedRegistryFlagMatch : row.FSuspendedRegistryFlagMatch;
  const char* kind = suspendByDefault ? "GroupActivate" : "GroupSuspend";
  if (row.FUserGroups != "none") {
    auto list = SplitGroups(row.FUserGroups);
    std::string listText = JoinList(list);
    UOutputDebugString(std::string("UAgentManagement: ") + kind + " Part1: UserGroupList: " + listText +
                       (suspendByDefault ? " FLmrEndpointConfig.ActivatedUserGroupsList: "
                                         : " FLmrEndpointConfig.SuspendedUserGroupsList: ") +
                       JoinList(filters));
    for (auto& filter : filters) {
      UOutputDebugString(std::string("UAgentManagement: ") + kind + " Part2: UserGroupList: " + listText +
                         (suspendByDefault ? " activatedUserGroupFilter: " : " suspendedUserGroupFilter: ") + filter);
      std::string match = FindListEntryMatchingMask(list, filter);
      if (!match.empty()) {
        groupMatch = match;
        break;
      }
    }
  }
  auto& reg = *FPlatform.Registry;
  SetFlagMatch(flagMatch, ":HKLM",
               suspendByDefault ? IsMachineActivatedInRegistry(reg) : IsMachineSuspendedInRegistry(reg));
  SetFlagMatch(flagMatch, ":HKU",
               suspendByDefault ? IsUserActivatedInRegistry(reg, row.FSID) : IsUserSuspendedInRegistry(reg, row.FSID));
  if (row.FState == upsStopped) return;
  bool matched = !groupMatch.empty() || !flagMatch.empty();
  if (suspendByDefault)
    row.FState = matched ? upsActivated : upsSuspended;
  else
    row.FState = matched ? upsSuspended : upsActivated;
}

void TAgentManagement::ProcessLmrupStatusTable() {
  try {
    Diag("ProcessLmrStatusTable: Start: ");
    for (auto& [session, row] : FLmrupStatusTable)
      if ((row.FState == upsStopped || row.FState == upsSuspended) && row.FLmrupPid > 0 &&
          KillSingleAgentProcess(row.FLmrupPid, session))
        row.FLmrupPid = 0;
    Diag("ProcessLmrStatusTable: Midway: ");
    for (auto& [session, row] : FLmrupStatusTable)
      if (row.FState == upsActivated && row.FLmrupPid == 0) {
        // The agent would end at once; not a launch, so not a restart either.
        if (!row.FHasDisplay) {
          if (!row.FNoDisplayLogged)
            WriteErrorOrDiagnosticEntry("ProcessLmrStatusTable: Lmr not started in session " + std::to_string(session) +
                                            " (" + row.FLogonID + "): the session has no display.",
                                        etWarning, 1);
          row.FNoDisplayLogged = true;
          continue;
        }
        int exitCode = 0;
        row.FLmrupPid = LaunchAppIntoDifferentSession(session, FAgentPath, exitCode, false);
      }
    Diag("ProcessLmrStatusTable: End: ");
  } catch (const std::exception& e) {
    ReportWithStack("ProcessLmrStatusTable", e);
  }
}

int64_t TAgentManagement::LaunchAppIntoDifferentSession(uint32_t session, const std::string& program, int& exitCode,
                                                        bool wait, const std::vector<std::string>& args) {
  exitCode = 0;
  int64_t pid = 0;
  try {
    Diag("LaunchLmr: Start: ");
    auto user = FPlatform.Sessions->FindSession(session);
    if (!user) return 0;
    Diag("LaunchLmr: ProgramToRun: " + program, 1);
    platform::TLaunchResult r;
    if (wait) {
      r = FPlatform.Launcher->LaunchAsSessionUser(*user, program, args, FolderOf(program), true);
    } else {
      // The program's standard error and exit code go to our log; the last lines of its error
      // output come with an unsuccessful exit.
      auto tail = std::make_shared<std::deque<std::string>>();
      auto tailLock = std::make_shared<std::mutex>();
      const std::string sessionText = std::to_string(session);
      platform::TLaunchWatch watch;
      watch.OnErrorLine = [tail, tailLock, sessionText](int pid, const std::string& line) {
        WriteErrorOrDiagnosticEntry("Lmr Pid " + std::to_string(pid) + " (session " + sessionText + "): " + line,
                                    etDiagnostic, 1);
        std::lock_guard<std::mutex> lock(*tailLock);
        tail->push_back(line);
        if (tail->size() > 5) tail->pop_front();
      };
      watch.OnExit = [tail, tailLock, sessionText](int pid, int code) {
        std::string lines;
        {
          std::lock_guard<std::mutex> lock(*tailLock);
          for (const auto& l : *tail) lines += "\r\n" + l;
        }
        const std::string text = "Lmr Pid " + std::to_string(pid) + " in session " + sessionText +
                                 " ended with exit code " + std::to_string(code);
        if (code == 0)
          WriteErrorOrDiagnosticEntry(text, etDiagnostic, 1);
        else
          WriteErrorOrDiagnosticEntry(text + lines, etWarning, 1);
      };
      r = FPlatform.Launcher->LaunchWatched(*user, program, args, FolderOf(program), std::move(watch));
    }
    if (r.Pid > 0) {
      pid = r.Pid;
      Diag("LaunchAppIntoDifferentSession1 Starting " + program + " in session " + std::to_string(session), 1);
      Diag("LaunchAppIntoDifferentSession Started Lmr Pid: " + std::to_string(pid), 1);
      if (wait) exitCode = r.ExitCode;
    } else {
      exitCode = r.Error;
      WriteErrorOrDiagnosticEntry("LaunchAppIntoDifferentSession1. Failed to start Lmr. LastError:  " + r.ErrorText,
                                  etWarning, 1);
    }
    Diag("LaunchLmr: End: ");
  } catch (const std::exception& e) {
    ReportWithStack("LaunchAppIntoDifferentSession", e);
  }
  return pid;
}

void TAgentManagement::KillAllExistingAgentProcesses() {
  try {
    for (auto& p : FPlatform.Processes->List()) {
      if (p.Pid <= 0 || p.ExePath != FAgentPath) continue;
      std::string error;
      if (!FPlatform.Processes->Terminate(p.Pid, error))
        WriteErrorOrDiagnosticEntry("Cannot kill existing process: " + p.Name + " PID: " + std::to_string(p.Pid) +
                                        " Error: " + error,
                                    etWarning, 1);
      Diag("Killed existing process: " + p.Name + " PID: " + std::to_string(p.Pid), 1);
    }
  } catch (const std::exception& e) {
    ReportWithStack("KillAllExistingAgentProcesses", e);
  }
}

bool TAgentManagement::KillSingleAgentProcess(int64_t pid, uint32_t session) {
  try {
    for (auto& p : FPlatform.Processes->List()) {
      if (p.Pid != pid || p.ExePath != FAgentPath) continue;
      if (GetSessionIdfromPID(p.Pid) != session) return false;
      std::string error;
      bool killed = FPlatform.Processes->Terminate(p.Pid, error);
      if (!killed)
        WriteErrorOrDiagnosticEntry("Cannot kill existing process: " + p.Name + " PID: " + std::to_string(p.Pid) +
                                        " Error: " + error,
                                    etWarning, 1);
      Diag("Killed existing process: " + p.Name + " PID: " + std::to_string(p.Pid), 1);
      return killed;
    }
  } catch (const std::exception& e) {
    ReportWithStack("KillSingleAgentProcess", e);
  }
  return false;
}

bool TAgentManagement::FindStatusRow(uint32_t session, TLmrupStatusRowInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  auto it = FLmrupStatusTable.find(session);
  if (it == FLmrupStatusTable.end()) return false;
  const auto& row = it->second;
  info.FWinSessionNo = row.FWinSessionNo;
  info.FWinStationName = row.FWinStationName;
  info.FLmrUserSessionID = row.FLmrUserSessionID;
  info.FUserSessionStartTimeUTC = row.FUserSessionStartTimeUTC;
  info.FLogonID = row.FLogonID;
  info.FState = row.FState;
  return true;
}

TLmrUPStates TAgentManagement::GetSessionState(uint32_t session, std::string& stationName) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  auto it = FLmrupStatusTable.find(session);
  if (it == FLmrupStatusTable.end()) return upsMissing;
  stationName = it->second.FWinStationName;
  return it->second.FState;
}

TLmrUPStates TAgentManagement::UpdateSessionStateWithUserGroups(uint32_t session, const std::string& groups) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  auto it = FLmrupStatusTable.find(session);
  if (it == FLmrupStatusTable.end()) return upsMissing;
  std::string cleaned;
  for (char c : groups)
    if (c != '\'') cleaned += c;
  cleaned = text::ReplaceTextIgnoreCase(cleaned, "%3b", ";");
  it->second.FUserGroups = cleaned.empty() || cleaned == "none" ? std::string("none") : cleaned;
  RunPass();
  it = FLmrupStatusTable.find(session);
  return it == FLmrupStatusTable.end() ? upsMissing : it->second.FState;
}

std::string TAgentManagement::ToHTMLSummaryTableRows() {
  std::string out;
  for (auto& row : Rows()) out += row.ToHTMLSummaryTableRow();
  return out;
}

std::vector<TLmrupStatusTableEntry> TAgentManagement::Rows() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  std::vector<TLmrupStatusTableEntry> out;
  for (auto& [session, row] : FLmrupStatusTable) out.push_back(row);
  return out;
}

int TAgentManagement::GetSessionLogonType(uint32_t session) {
  try {
    return FPlatform.Logons->SessionLogonType(session);
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("GetSessionLogonType: Error: ") + e.what(), etWarning, 1);
    return 0;
  }
}

int TAgentManagement::GetLogonTypeFromWMI(const std::string& computerName, const std::string& domainName,
                                          const std::string& userName) {
  try {
    TLogonDelayWMI lookup(*FPlatform.Logons);
    lookup.GetLogonDelayTime(computerName, userName, NowUTCDateTime(), domainName);
    UOutputDebugString("TAgentManagement.GetLogonEventDetails LogonEventCount: " +
                       std::to_string(lookup.FLogonEventCount) +
                       " LogonEventType: " + std::to_string(lookup.FLogonEventType));
    return lookup.FLogonEventType;
  } catch (...) {
    TraceCaughtException("TAgentManagement.GetLogonTypeFromWMI");
    return 0;
  }
}

}  // namespace lmr
