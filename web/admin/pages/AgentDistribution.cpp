#include "AgentDistribution.h"

#include <zip.h>

#include <filesystem>

#include "AdminSetupFiles.h"
#include "Debug.h"
#include "LmrLib.h"
#include "LmrServerJSONConfig.h"
#include "Registry.h"
#include "ServerAddress.h"

namespace lmr {
using namespace setup;

namespace {

struct TScriptTemplate {
  const char* Template;
  const char* Script;
};
const TScriptTemplate kLANScripts[] = {{"RemoteInstallTemplate.sh", "RemoteInstall.sh"},
                                       {"RemoteUnInstallTemplate.sh", "RemoteUnInstall.sh"}};
const TScriptTemplate kWANScripts[] = {{"AgentInstallTemplate.sh", "AgentInstall.sh"},
                                       {"AgentUnInstallTemplate.sh", "AgentUnInstall.sh"}};

// Text of a template: a UTF-8 byte-order mark is dropped, UTF-16 is read by its mark.
bool ReadTemplateText(const std::string& path, std::string& text) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return false;
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    text = ReadTextFileAsAscii(path);
    return true;
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  text = std::move(bytes);
  return true;
}

bool WriteScript(const std::string& path, const std::string& text, bool onlyWhenChanged, std::string& error) {
  std::string current;
  if (onlyWhenChanged && ReadFileBytes(path, current) && current == text) return true;
  return WriteFileWhole(path, text, 0755, error);
}

}  // namespace

const std::vector<std::string>& WANKitFiles() {
  static const std::vector<std::string> files = {"AgentInstall.sh", "AgentUnInstall.sh", "EndpointConfig.json",
                                                 kInstallationGuideFile, "LmrAgentSetup.deb"};
  return files;
}

std::string GetNetworkSharePathFromRegistry(const platform::IRegistry& registry, const std::string& valueName) {
  std::string value;
  if (!registry.ReadString(platform::TRegistryRoot::LocalMachine, kLmrRegistryKey, valueName, value)) return "";
  return value;
}

bool SearchRemoteInstallFile(const std::string& filePath, const std::string& text) {
  std::string content;
  if (!ReadTemplateText(filePath, content)) return false;
  return text::ContainsText(content, text);
}

TAgentDistribution::TAgentDistribution(const platform::IRegistry& registry, std::string templateFolder)
    : FRegistry(registry), FTemplateFolder(std::move(templateFolder)) {}

void TAgentDistribution::LoadFoldersFromRegistry() {
  FLmrAgentWANDistPathFromRegistry = GetNetworkSharePathFromRegistry(FRegistry, kLmrAgentWANDistFolderValue);
  FLmrAgentLANDistPathFromRegistry = GetNetworkSharePathFromRegistry(FRegistry, kLmrAgentLANDistFolderValue);
}

bool TAgentDistribution::CopyLANInstallFiles(const std::string& server, bool onlyWhenChanged, std::string& error) {
  bool ok = true;
  for (const auto& s : kLANScripts) {
    std::string text;
    const std::string templ = JoinPath(FTemplateFolder, s.Template);
    if (!FileExists(templ) || !ReadTemplateText(templ, text)) continue;
    text = text::ReplaceTextIgnoreCase(text, kLmrServerPlaceholderHostName, server);
    std::string e;
    if (!WriteScript(JoinPath(FLmrAgentLANDistPathFromRegistry, s.Script), text, onlyWhenChanged, e)) {
      ReportFailure("CopyLANInstallFiles", e);
      if (error.empty()) error = e;
      ok = false;
    }
  }
  return ok;
}

bool TAgentDistribution::CopyWANInstallFiles(bool onlyWhenChanged, std::string& error) {
  bool ok = true;
  for (const auto& s : kWANScripts) {
    std::string bytes;
    const std::string templ = JoinPath(FTemplateFolder, s.Template);
    if (!FileExists(templ) || !ReadFileBytes(templ, bytes)) continue;
    std::string e;
    if (!WriteScript(JoinPath(FLmrAgentWANDistPathFromRegistry, s.Script), bytes, onlyWhenChanged, e)) {
      ReportFailure("CopyWANInstallFiles", e);
      if (error.empty()) error = e;
      ok = false;
    }
  }
  return ok;
}

bool TAgentDistribution::CreateLmrAgentDistributionFoldersAndFiles(const std::string& server, bool onlyWhenChanged,
                                                                   std::string& error) {
  error.clear();
  bool ok = true;
  try {
    if (FolderExists(FLmrAgentLANDistPathFromRegistry)) {
      // The scripts run on endpoints: only a checked host name or address goes into them.
      if (!IsValidServerName(server)) {
        error = "Invalid Lmr Server or IP Address: " + server;
        ok = false;
      } else if (!CopyLANInstallFiles(server, onlyWhenChanged, error)) {
        ok = false;
      }
    }
    if (FolderExists(FLmrAgentWANDistPathFromRegistry) && !CopyWANInstallFiles(onlyWhenChanged, error)) ok = false;
  } catch (const std::exception& e) {
    ReportException("TMainForm.CreateLmrAgentDistributionFoldersAndFiles", e);
    error = e.what();
    ok = false;
  }
  return ok;
}

bool AddFileToZipArchive(const std::string& zipPath, const std::string& filePath, std::string& error) {
  int err = 0;
  zip_t* zip = zip_open(zipPath.c_str(), ZIP_CREATE, &err);
  if (!zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    error = std::string("cannot open ") + zipPath + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  zip_source_t* src = zip_source_file(zip, filePath.c_str(), 0, -1);
  const std::string name = std::filesystem::path(filePath).filename().string();
  zip_int64_t index = src ? zip_file_add(zip, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
  if (index < 0) {
    error = std::string("cannot add ") + filePath + ": " + zip_strerror(zip);
    if (src) zip_source_free(src);
    zip_discard(zip);
    return false;
  }
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  if (zip_close(zip) != 0) {
    error = std::string("cannot write ") + zipPath + ": " + zip_strerror(zip);
    zip_discard(zip);
    return false;
  }
  return true;
}

bool TAgentDistribution::BuildWANInstallationKit(const std::string& zipPath, std::string& error) const {
  error.clear();
  if (!FolderExists(FLmrAgentWANDistPathFromRegistry)) {
    error = "The Lmr Agent WAN installation folder cannot be found: " + FLmrAgentWANDistPathFromRegistry;
    return false;
  }
  for (const std::string& f : WANKitFiles()) {
    const std::string path = JoinPath(FLmrAgentWANDistPathFromRegistry, f);
    if (!FileExists(path)) {
      error = "The Lmr Agent WAN Installation Kit cannot be created, this file is missing: " + path;
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::remove(zipPath, ec);
  for (const std::string& f : WANKitFiles()) {
    std::string e;
    if (!AddFileToZipArchive(zipPath, JoinPath(FLmrAgentWANDistPathFromRegistry, f), e)) {
      error = "The Lmr Agent WAN Installation Kit cannot be created: " + e;
      std::filesystem::remove(zipPath, ec);
      return false;
    }
  }
  return true;
}

bool TAgentDistribution::ReadInstallationGuide(std::string& text, std::string& error) const {
  const std::string path = JoinPath(FLmrAgentWANDistPathFromRegistry, kInstallationGuideFile);
  if (FLmrAgentWANDistPathFromRegistry.empty() || !ReadTemplateText(path, text)) {
    error = "Cannot open file \"" + path + "\". No such file or directory";
    return false;
  }
  return true;
}

}  // namespace lmr
