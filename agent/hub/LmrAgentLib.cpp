#include "LmrAgentLib.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <sstream>
#include <stdexcept>

#include "CpuUsage.h"
#include "Debug.h"
#include "InventorySource.h"
#include "LmrLib.h"
#include "LmrLibFiles.h"
#include "LmrMask.h"
#include "LmrNumberParse.h"
#include "ProcessMetrics.h"
#include "ProcessTable.h"
#include "SessionManager.h"

namespace lmr {

namespace fs = std::filesystem;
using platform::TRegistryRoot;

namespace {

bool FindProcess(const platform::IProcessTable& processes, int pid, platform::TProcessEntry& entry) {
  if (pid <= 0) return false;
  for (auto& p : processes.List())
    if (p.Pid == pid) {
      entry = p;
      return true;
    }
  return false;
}

// First file (not folder) matching the path; the file name may hold * and ?.
bool FirstMatchingFile(const std::string& path, fs::path& found) {
  std::error_code ec;
  fs::path p(path);
  std::string name = p.filename().string();
  if (name.find_first_of("*?") == std::string::npos) {
    if (!fs::is_regular_file(p, ec)) return false;
    found = p;
    return true;
  }
  fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (MatchesMask(it->path().filename().string(), name)) {
      found = it->path();
      return true;
    }
  }
  return false;
}

TDateTime LocalFromTimespec(int64_t sec, int64_t nsec) {
  return UTCToLocalDateTime(ConvEpochTimeMilliToUTCDateTime(sec * 1000 + nsec / 1000000));
}

int Digits(const std::string& text, size_t pos, size_t count, bool& ok) {
  int v = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
      ok = false;
      return 0;
    }
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

bool ParseWholeInteger(const std::string& text, int64_t& value) {
  std::string t = text::Trim(text);
  const auto v = ParseNumber<int64_t>(t);
  if (!v) return false;
  value = *v;
  return true;
}

bool RegistryFlagSet(const platform::IRegistry& registry, const std::vector<std::string>& keyPaths,
                     const std::string& valueName) {
  for (auto& key : keyPaths)
    if (ReadRegistryInteger(registry, {TRegistryRoot::LocalMachine}, key, 0, valueName) != 0) return true;
  return false;
}

}  // namespace

// ---- Sessions ----

TDateTime GetSessionLogonTime(const platform::ISessionManager& sessions, uint32_t session) {
  for (auto& s : sessions.UserSessions())
    if (s.Number == session && s.State == platform::TSessionState::Active && s.LogonTimeUtcMs > 0)
      return UTCToLocalDateTime(ConvEpochTimeMilliToUTCDateTime(s.LogonTimeUtcMs));
  return 0;
}

uint32_t GetSessionIdFromProcessId(const platform::ISessionManager& sessions, int pid) {
  if (pid <= 0) return 0;
  return sessions.SessionOfPid(pid);
}

void GetSessionNameFromSession(const platform::ISessionManager& sessions, TUIProcessInfo& info) {
  info.FSessionName.clear();
  if (auto s = sessions.FindSession(info.FSessionID)) info.FSessionName = s->StationName();
}

// ---- Processes ----

bool GetUIProcessInfo(const platform::IProcessTable& processes, const platform::ISessionManager& sessions,
                      TUIProcessInfo& info, int pid) {
  info.FPID = pid;
  info.FUserName.clear();
  info.FDomainName.clear();
  platform::TProcessEntry entry;
  if (!FindProcess(processes, pid, entry)) return true;
  info.FName = entry.Name;
  if (!processes.ProcessOwner(pid, info.FUserName, info.FDomainName)) return false;
  info.FUserSID = platform::SidFromUid(entry.Uid);
  info.FSessionID = GetSessionIdFromProcessId(sessions, pid);
  GetSessionNameFromSession(sessions, info);
  return true;
}

std::string GetProcessImagePath(const platform::IProcessTable& processes, int pid) {
  platform::TProcessEntry entry;
  return FindProcess(processes, pid, entry) ? entry.ExePath : std::string();
}

std::vector<std::string> GetProcessList(const platform::IProcessTable& processes) {
  std::vector<std::string> list;
  for (auto& p : processes.List()) list.push_back(p.Name + "," + std::to_string(p.Pid));
  return list;
}

bool IsProcessRunning(const platform::IProcessTable& processes, int pid) {
  platform::TProcessEntry entry;
  return FindProcess(processes, pid, entry);
}

bool TerminateProcessByID(platform::IProcessTable& processes, int pid) {
  if (!IsProcessRunning(processes, pid)) return false;
  std::string error;
  if (!processes.Terminate(pid, error)) throw std::runtime_error(error);
  return true;
}

std::string IntToStrZeroPadded(int64_t value, int digits) {
  std::string text = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  return value < 0 ? "-" + text : text;
}

std::string GetOwnPIDText() { return IntToStrZeroPadded(platform::OwnProcessId(), 4); }

int GetOwnProcessHandleCount(const platform::IProcessMetrics& metrics) {
  int count = metrics.HandleCount();
  return count > 0 ? count : 0;
}

bool GetProcessOwnerInfo(const platform::IProcessTable& processes, const platform::ISessionManager& sessions, int pid,
                         std::string& user, std::string& domain, std::string& sid) {
  TUIProcessInfo info;
  if (!GetUIProcessInfo(processes, sessions, info, pid)) return false;
  user = info.FUserName;
  domain = info.FDomainName;
  sid = info.FUserSID;
  return true;
}

std::string FindUserSIDInSession(const platform::IProcessTable& processes, const platform::ISessionManager& sessions,
                                 uint32_t session, const std::string& domain, const std::string& user) {
  for (auto& p : processes.List()) {
    if (sessions.SessionOfPid(p.Pid) != session) continue;
    std::string u, d;
    if (!processes.ProcessOwner(p.Pid, u, d)) continue;
    if (u == user && d == domain) return platform::SidFromUid(p.Uid);
  }
  return "";
}

std::string ExePathFromCommandLine(const std::string& commandLine) {
  if (!commandLine.empty() && commandLine[0] == '"') {
    size_t end = commandLine.find('"', 1);
    return commandLine.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return commandLine.substr(0, commandLine.find(' '));
}

// ---- Files, streams and time ----

int64_t GetFileSize64(const std::string& path) {
  fs::path found;
  if (!FirstMatchingFile(path, found)) return -1;
  std::error_code ec;
  auto size = fs::file_size(found, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

int GetFileCountInFolder(const std::string& folder) {
  int count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_directory(ec)) ++count;
  return count;
}

TDateTime GetFileCreationTime(const std::string& path) {
  fs::path found;
  if (!FirstMatchingFile(path, found)) return 0;
  TFileTimes times;
  if (!ReadFileTimes(found.string(), times)) return 0;
  return LocalFromTimespec(times.CreatedSeconds, times.CreatedNanoseconds);
}

TDateTime GetFileLastWriteTime(const std::string& path) {
  fs::path found;
  if (!FirstMatchingFile(path, found)) return 0;
  TFileTimes times;
  if (!ReadFileTimes(found.string(), times)) return 0;
  return LocalFromTimespec(times.WrittenSeconds, times.WrittenNanoseconds);
}

std::string StreamToString(std::istream* stream) {
  if (!stream) return "";
  std::ostringstream out;
  out << stream->rdbuf();
  return out.str();
}

std::string FormatDateDayMonthYear(TDateTime value) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  try {
    if (!std::isfinite(value)) return "Error";
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    if (mo < 1 || mo > 12) return "Error";
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%02d %s %04d", d, months[mo - 1], y);
    return buf;
  } catch (...) {
    TraceCaughtException("FormatDateDayMonthYear");
    return "Error";
  }
}

int64_t ConvDateTimeToUTCEpochTimeMilli(TDateTime utc) {
  try {
    double ms = (utc - UnixDateDelta) * static_cast<double>(MSecsPerDay);
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e18) throw std::range_error("Invalid date-time value");
    return static_cast<int64_t>(std::llround(ms));
  } catch (const std::exception& e) {
    ReportException("ConvDateTimeToUTCEpochTimeMilli", e, etWarning, ": ");
    return 0;
  }
}

std::string GetTimeZoneBias() {
  try {
    return std::to_string(GetTimeZoneBiasInt());
  } catch (const std::exception& e) {
    ReportException("GetTimeZoneBias", e, etWarning, ": ");
    return "";
  }
}

TDateTime CimDateTimeToDateTime(const std::string& text, int& utcOffset) {
  if (text.size() != 25) return 0;
  bool ok = true;
  int year = Digits(text, 0, 4, ok), month = Digits(text, 4, 2, ok), day = Digits(text, 6, 2, ok);
  if (!ok || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  bool timeOk = true;
  int hour = Digits(text, 8, 2, timeOk), minute = Digits(text, 10, 2, timeOk), second = Digits(text, 12, 2, timeOk);
  int ms = Digits(text, 15, 3, timeOk);
  bool offsetOk = true;
  int offset = Digits(text, 22, 3, offsetOk);
  if (offsetOk) utcOffset = text[21] == '-' ? -offset : offset;
  static const int daysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < 1 || day > daysIn[month - 1] + (month == 2 && leap ? 1 : 0)) return -1;
  TDateTime date = EncodeDateTime(year, month, day);
  if (!timeOk || hour > 23 || minute > 59 || second > 59) return date;
  return EncodeDateTime(year, month, day, hour, minute, second, ms);
}

// ---- Registry store ----

int64_t ReadRegistryInteger(const platform::IRegistry& registry, const std::vector<TRegistryRoot>& roots,
                            const std::string& keyPath, int64_t defaultValue, const std::string& valueName) {
  int64_t result = defaultValue;
  for (auto root : roots) {
    std::string text;
    int64_t v = 0;
    if (registry.ReadString(root, keyPath, valueName, text) && ParseWholeInteger(text, v)) result = v;
  }
  return result;
}

int64_t ReadRegistryInteger64(const platform::IRegistry& registry, const std::vector<TRegistryRoot>& roots,
                              const std::string& keyPath, int64_t defaultValue, const std::string& valueName) {
  return ReadRegistryInteger(registry, roots, keyPath, defaultValue, valueName);
}

bool WriteRegistryValue(platform::IRegistry& registry, TRegistryRoot root, const std::string& keyPath,
                        const std::string& valueName, const std::string& value) {
  registry.WriteString(root, keyPath, valueName, value);
  return true;  // as the Windows routine: also true when the key could not be opened
}

std::string UserRegistryKey(const std::string& sid, bool wow6432) {
  return "HKEY_USERS\\" + sid + (wow6432 ? "\\Software\\WOW6432Node\\Lumarel\\Lmr" : "\\Software\\Lumarel\\Lmr");
}

bool IsMachineSuspendedInRegistry(const platform::IRegistry& registry) {
  return RegistryFlagSet(registry, {LmrMachineRegistryKey}, "Suspended");
}
bool IsMachineActivatedInRegistry(const platform::IRegistry& registry) {
  return RegistryFlagSet(registry, {LmrMachineRegistryKey}, "Activated");
}
bool IsUserSuspendedInRegistry(const platform::IRegistry& registry, const std::string& sid) {
  return !sid.empty() && RegistryFlagSet(registry, {UserRegistryKey(sid), UserRegistryKey(sid, true)}, "Suspended");
}
bool IsUserActivatedInRegistry(const platform::IRegistry& registry, const std::string& sid) {
  return !sid.empty() && RegistryFlagSet(registry, {UserRegistryKey(sid), UserRegistryKey(sid, true)}, "Activated");
}

std::string GetBIOSManufacturer(platform::IInventorySource& inventory) {
  try {
    return inventory.Hardware().SystemManufacturer;
  } catch (...) {
    TraceCaughtException("GetBIOSManufacturer");
    return "";
  }
}

// ---- Lists ----

std::string FindListEntryMatchingMask(const std::vector<std::string>& list, const std::string& mask) {
  std::string found;
  for (auto& entry : list)
    if (MatchesMaskOrText(entry, mask)) found = entry;
  return found;
}

// ---- Clean-up ----

void FreeProcessCpuUsageCounter(std::unique_ptr<TCpuUsageCounter>& counter) { counter.reset(); }

void FinaliseDebugOutput() {}

}  // namespace lmr
