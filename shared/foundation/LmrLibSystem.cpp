#include "LmrLibSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Clock.h"
#include "Debug.h"
#include "LmrMask.h"
#include "ProcessTable.h"
#include "SpecialFolders.h"
#include "SystemInfo.h"

namespace lmr {
namespace fs = std::filesystem;

std::string GetSpecialFolderPath(int csidl) {
  std::string path;
  switch (csidl) {
    case CSIDL_COMMON_APPDATA: path = platform::CommonAppDataFolder(); break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: path = platform::UserDataFolder(); break;
    default: return "";
  }
  return path.size() > 260 ? path.substr(0, 260) : path;
}

void FindFilesInFolder(const std::string& folder, const std::string& fileMask, bool recurse,
                       std::vector<std::string>& list) {
  std::error_code ec;
  std::vector<fs::path> subfolders;
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    std::error_code tec;
    if (e.is_symlink(tec)) {
      if (e.is_regular_file(tec) && MatchesMaskOrText(name, fileMask)) found.push_back(e.path().string());
      continue;
    }
    if (e.is_directory(tec)) {
      if (name.empty() || name[0] != '.') subfolders.push_back(e.path());
    } else if (MatchesMaskOrText(name, fileMask)) {
      found.push_back(e.path().string());
    }
  }
  std::sort(found.begin(), found.end());
  list.insert(list.end(), found.begin(), found.end());
  if (!recurse) return;
  std::sort(subfolders.begin(), subfolders.end());
  for (const auto& sub : subfolders) FindFilesInFolder(sub.string(), fileMask, true, list);
}

bool AppendTextToFile(const std::string& fileName, const std::string& text) {
  std::ofstream f(fileName, std::ios::app | std::ios::binary);
  if (!f) return false;
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  f.flush();
  return static_cast<bool>(f);
}

std::string GetThisModuleFileName() { return platform::ExecutablePath(); }

void WaitProcessingMessages(int64_t totalMs, int64_t stepMs, const platform::IClock& clock) {
  if (totalMs <= 0) return;
  if (stepMs <= 0) stepMs = 1;
  const int64_t start = clock.TickMs();
  while (clock.TickMs() - start < totalMs) clock.SleepMs(stepMs);
}

bool IsPortableComputer(const platform::ISystemInfo& info) {
  try {
    return info.HasSystemBattery();
  } catch (...) {
    TraceCaughtException("IsPortableComputer");
    return false;
  }
}

std::string GetWindowsProductName(const platform::ISystemInfo& info) {
  try {
    return info.OSProductName();
  } catch (...) {
    TraceCaughtException("GetWindowsProductName");
    return "";
  }
}

std::string GetLocalComputerName(const platform::ISystemInfo& info) { return GetWorkstationInfoName(info, 0); }

std::string GetWorkstationInfoName(const platform::ISystemInfo& info, int which) {
  try {
    if (which == 0) return info.ComputerName();
    if (which == 1) return info.DomainName();
  } catch (...) {
    TraceCaughtException("GetWorkstationInfoName");
  }
  return "";
}

std::string GetComputerDomainName(const platform::ISystemInfo& info) { return GetWorkstationInfoName(info, 1); }

std::string GetLocaleLanguageCode(const platform::ISystemInfo& info) {
  try {
    return info.LocaleLanguageCode();
  } catch (...) {
    TraceCaughtException("GetLocaleLanguageCode");
    return "";
  }
}

std::string GetLocaleCountryCode(const platform::ISystemInfo& info) {
  try {
    return info.LocaleCountryCode();
  } catch (...) {
    TraceCaughtException("GetLocaleCountryCode");
    return "";
  }
}

bool GetProcessUserAndDomain(const platform::IProcessTable& processes, int pid, std::string& user,
                             std::string& domain) {
  try {
    return processes.ProcessOwner(pid, user, domain);
  } catch (...) {
    TraceCaughtException("GetProcessUserAndDomain");
    return false;
  }
}

std::string GetComputerSID(const platform::ISystemInfo& info) { return info.MachineSID(); }

std::string SIDToString(const std::vector<uint8_t>& sid) {
  if (sid.size() < 8) return "";
  const size_t count = sid[1];
  if (sid.size() < 8 + 4 * count) return "";
  std::string text = "S-" + std::to_string(sid[0]) + "-";
  if (sid[2] != 0 || sid[3] != 0) {
    static const char* digits = "0123456789ABCDEF";
    text += "0x";
    for (int i = 2; i < 8; ++i) {
      text += digits[sid[i] >> 4];
      text += digits[sid[i] & 0x0F];
    }
  } else {
    uint64_t authority = 0;
    for (int i = 4; i < 8; ++i) authority = (authority << 8) | sid[i];
    text += std::to_string(authority);
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t o = 8 + 4 * i;
    uint32_t sub = static_cast<uint32_t>(sid[o]) | static_cast<uint32_t>(sid[o + 1]) << 8 |
                   static_cast<uint32_t>(sid[o + 2]) << 16 | static_cast<uint32_t>(sid[o + 3]) << 24;
    text += "-" + std::to_string(sub);
  }
  return text;
}

std::string UidToSIDText(uint32_t uid) { return "S-1-22-1-" + std::to_string(uid); }

std::string GetCurrentUserSIDText() { return UidToSIDText(platform::EffectiveUserId()); }

std::string ReadRegistryString(const platform::IRegistry& registry, const std::vector<platform::TRegistryRoot>& roots,
                               const std::string& keyPath, const std::string& valueName,
                               const std::string& defaultValue) {
  std::string result = defaultValue;
  for (auto root : roots) {
    try {
      std::string value;
      if (registry.ReadString(root, keyPath, valueName, value)) result = value;
    } catch (...) {
      TraceCaughtException("ReadRegistryString");
    }
  }
  return result;
}

std::string ReadRegistryStringWithAccess(const platform::IRegistry& registry,
                                         const std::vector<platform::TRegistryRoot>& roots, const std::string& keyPath,
                                         const std::string& valueName, const std::string& defaultValue,
                                         uint32_t /*access*/) {
  return ReadRegistryString(registry, roots, keyPath, valueName, defaultValue);
}

TEXEVersionData GetEXEVersionData(platform::IVersionInfo& versions, const std::string& path) {
  TEXEVersionData data;
  if (!versions.FileVersionStrings(path, data)) throw std::runtime_error("The file " + path + " has no version data");
  return data;
}

void GetAppVersionNumbers(platform::IVersionInfo& versions, int& major, int& minor, int& release, int& build) {
  int a, b, c, d;
  if (!versions.AppVersion(a, b, c, d)) return;
  major = a;
  minor = b;
  release = c;
  build = d;
}

std::string GetAppVersionString(platform::IVersionInfo& versions) {
  int major = 0, minor = 0, release = 0, build = 0;
  GetAppVersionNumbers(versions, major, minor, release, build);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release) + "." +
         std::to_string(build);
}

}  // namespace lmr
