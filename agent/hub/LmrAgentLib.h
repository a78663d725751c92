#pragma once
// Routines of the agents over processes, sessions, files, times, the registry store and lists.
// Plain functions without state; none throws unless stated.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "LmrDateConvLib.h"
#include "Registry.h"

namespace lmr::platform {
class IInventorySource;
class IProcessMetrics;
class IProcessTable;
class ISessionManager;
}  // namespace lmr::platform

namespace lmr {

struct TCpuUsageCounter;

// One process as the agents describe it.
struct TUIProcessInfo {
  int64_t FPID = 0;
  std::string FName;
  std::string FUserName;
  std::string FDomainName;
  std::string FUserSID;
  uint32_t FSessionID = 0;
  std::string FSessionName;
  TDateTime FProcessCreationTime = 0;
};

// Sessions (session numbers and station names as the session layer maps them).
// Logon time (local) of the active session with this number; 0 when there is none.
TDateTime GetSessionLogonTime(const platform::ISessionManager& sessions, uint32_t session);
uint32_t GetSessionIdFromProcessId(const platform::ISessionManager& sessions, int pid);
// The session name of a process is its session's station name ("tty2", ":0", "Console").
void GetSessionNameFromSession(const platform::ISessionManager& sessions, TUIProcessInfo& info);

// Processes.
// False only when the owner cannot be read; a process that cannot be found leaves only FPID set.
bool GetUIProcessInfo(const platform::IProcessTable& processes, const platform::ISessionManager& sessions,
                      TUIProcessInfo& info, int pid);
std::string GetProcessImagePath(const platform::IProcessTable& processes, int pid);
// "exe name,PID" per running process.
std::vector<std::string> GetProcessList(const platform::IProcessTable& processes);
bool IsProcessRunning(const platform::IProcessTable& processes, int pid);
// False when there is no such process; throws std::runtime_error when ending it fails.
bool TerminateProcessByID(platform::IProcessTable& processes, int pid);
std::string IntToStrZeroPadded(int64_t value, int digits);
std::string GetOwnPIDText();
int GetOwnProcessHandleCount(const platform::IProcessMetrics& metrics);
bool GetProcessOwnerInfo(const platform::IProcessTable& processes, const platform::ISessionManager& sessions, int pid,
                         std::string& user, std::string& domain, std::string& sid);
// SID of the first process in the session owned by domain\user (exact comparison); empty when none.
std::string FindUserSIDInSession(const platform::IProcessTable& processes, const platform::ISessionManager& sessions,
                                 uint32_t session, const std::string& domain, const std::string& user);
// Executable of a command line: a quoted start gives the text up to the closing quote, else the
// text up to the first blank.
std::string ExePathFromCommandLine(const std::string& commandLine);

// Files, streams and time. A path may carry * and ? in its file name ("first matching file").
int64_t GetFileSize64(const std::string& path);  // -1 when none
int GetFileCountInFolder(const std::string& folder);
// Local date-times; 0 when no file matches. The creation time is the birth time where the file
// system records it, else the last status change.
TDateTime GetFileCreationTime(const std::string& path);
TDateTime GetFileLastWriteTime(const std::string& path);
std::string StreamToString(std::istream* stream);
std::string FormatDateDayMonthYear(TDateTime value);  // "05 Mar 2024"
int64_t ConvDateTimeToUTCEpochTimeMilli(TDateTime utc);
std::string GetTimeZoneBias();
// DMTF date-time "yyyymmddHHMMSS.mmmmmmsUUU": date + time, offset in minutes out (not applied).
// Wrong length or month/day out of range: 0; impossible date: -1; impossible time: the date alone.
TDateTime CimDateTimeToDateTime(const std::string& text, int& utcOffset);

// Registry store. Integer values are stored as decimal text; only texts that are whole integers
// count. There is one view, so the 64-bit forms read the same values. HKEY_USERS\<SID> keys live in
// the machine store under the key path "HKEY_USERS\<SID>\...", where only an administrator sets them.
int64_t ReadRegistryInteger(const platform::IRegistry& registry, const std::vector<platform::TRegistryRoot>& roots,
                            const std::string& keyPath, int64_t defaultValue, const std::string& valueName);
int64_t ReadRegistryInteger64(const platform::IRegistry& registry, const std::vector<platform::TRegistryRoot>& roots,
                              const std::string& keyPath, int64_t defaultValue, const std::string& valueName);
bool WriteRegistryValue(platform::IRegistry& registry, platform::TRegistryRoot root, const std::string& keyPath,
                        const std::string& valueName, const std::string& value);
constexpr const char* LmrMachineRegistryKey = "Software\\Lumarel\\Lmr";
std::string UserRegistryKey(const std::string& sid, bool wow6432 = false);
bool IsMachineSuspendedInRegistry(const platform::IRegistry& registry);
bool IsMachineActivatedInRegistry(const platform::IRegistry& registry);
bool IsUserSuspendedInRegistry(const platform::IRegistry& registry, const std::string& sid);
bool IsUserActivatedInRegistry(const platform::IRegistry& registry, const std::string& sid);
// System manufacturer of the firmware tables; empty when missing.
std::string GetBIOSManufacturer(platform::IInventorySource& inventory);

// Lists: the last entry equal to the mask (ignoring case) or matching it as a file mask.
std::string FindListEntryMatchingMask(const std::vector<std::string>& list, const std::string& mask);

// Clean-up.
void FreeProcessCpuUsageCounter(std::unique_ptr<TCpuUsageCounter>& counter);
// The trace output's repeat-filter table and CPU counter belong to the foundation's trace state,
// which lives until the process ends; the hub calls this when it stops.
void FinaliseDebugOutput();

}  // namespace lmr
