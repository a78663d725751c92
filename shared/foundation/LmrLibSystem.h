#pragma once
// General routines that read the machine: folders and files, machine and account facts, the
// registry store, version data.
#include <cstdint>
#include <string>
#include <vector>

#include "Registry.h"
#include "VersionInfo.h"

namespace lmr::platform {
class IClock;
class IProcessTable;
class ISystemInfo;
}  // namespace lmr::platform

namespace lmr {

// Special folder numbers understood by GetSpecialFolderPath.
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_COMMON_APPDATA = 35;

// Common application data ($LMR_COMMON_APPDATA, else /var/lib) for 35; the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share) for 26 and 28; empty for any other number.
std::string GetSpecialFolderPath(int csidl);
// Adds the full path of every matching file (hidden files included); with recurse set also those
// of subfolders that are not hidden (names starting with ".") and not symbolic links.
void FindFilesInFolder(const std::string& folder, const std::string& fileMask, bool recurse,
                       std::vector<std::string>& list);
// Appends the bytes of the text (no line break added), creating the file when missing.
bool AppendTextToFile(const std::string& fileName, const std::string& text);
std::string GetThisModuleFileName();
// Returns at once for 0; else sleeps in steps on the clock until the total has passed.
void WaitProcessingMessages(int64_t totalMs, int64_t stepMs, const platform::IClock& clock);

// Machine and accounts.
bool IsPortableComputer(const platform::ISystemInfo& info);
std::string GetWindowsProductName(const platform::ISystemInfo& info);
std::string GetLocalComputerName(const platform::ISystemInfo& info);
std::string GetWorkstationInfoName(const platform::ISystemInfo& info, int which);  // 0 computer, 1 domain
std::string GetComputerDomainName(const platform::ISystemInfo& info);
std::string GetLocaleLanguageCode(const platform::ISystemInfo& info);
std::string GetLocaleCountryCode(const platform::ISystemInfo& info);
bool GetProcessUserAndDomain(const platform::IProcessTable& processes, int pid, std::string& user,
                             std::string& domain);
// Throws std::runtime_error when it cannot be read.
std::string GetComputerSID(const platform::ISystemInfo& info);
// Binary SID (revision, count, 6-byte authority, 32-bit little-endian sub-authorities) to "S-1-...";
// empty for a malformed SID.
std::string SIDToString(const std::vector<uint8_t>& sid);
// Linux user IDs as SIDs: "S-1-22-1-<uid>".
std::string GetCurrentUserSIDText();
std::string UidToSIDText(uint32_t uid);

// Registry store: the default, replaced by the value found under each root in turn (last wins).
std::string ReadRegistryString(const platform::IRegistry& registry, const std::vector<platform::TRegistryRoot>& roots,
                               const std::string& keyPath, const std::string& valueName,
                               const std::string& defaultValue);
// Access rights (the 64-bit view) mean nothing for the file store.
std::string ReadRegistryStringWithAccess(const platform::IRegistry& registry,
                                         const std::vector<platform::TRegistryRoot>& roots, const std::string& keyPath,
                                         const std::string& valueName, const std::string& defaultValue,
                                         uint32_t access);

// Version data.
using TEXEVersionData = platform::TVersionStrings;
// Throws std::runtime_error when the file has no version data.
TEXEVersionData GetEXEVersionData(platform::IVersionInfo& versions, const std::string& path);
// Outputs unchanged when the program has no version.
void GetAppVersionNumbers(platform::IVersionInfo& versions, int& major, int& minor, int& release, int& build);
std::string GetAppVersionString(platform::IVersionInfo& versions);

}  // namespace lmr
