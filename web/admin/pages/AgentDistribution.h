#pragma once
// Set-up page: the agent distribution folders, the installation scripts made from their templates,
// the WAN installation kit and the installation guide.
#include <string>
#include <vector>

namespace lmr::platform {
class IRegistry;
}

namespace lmr {

// The word the LAN templates carry where the server's name belongs (any letter case).
constexpr const char* kLmrServerPlaceholderHostName = "LmrServerHostName";
constexpr const char* kLmrAgentLANShareName = "Lmr-Agent-LAN-Dist";
constexpr const char* kLmrRegistryKey = "Software\\Lumarel";
constexpr const char* kLmrAgentWANDistFolderValue = "LmrAgentWANDistFolder";
constexpr const char* kLmrAgentLANDistFolderValue = "LmrAgentLANDistFolder";
constexpr const char* kRemoteInstallScript = "RemoteInstall.sh";
constexpr const char* kInstallationGuideFile = "HOW TO - Install Lmr Agent Software.txt";
constexpr const char* kWANKitFileName = "LmrWanAgentInstallationKit.zip";

// Files of the WAN folder in the kit, in their order.
const std::vector<std::string>& WANKitFiles();

// Folder of a registry value under the machine key (empty when absent).
std::string GetNetworkSharePathFromRegistry(const platform::IRegistry& registry, const std::string& valueName);
// True when the file's text contains the text, ignoring case.
bool SearchRemoteInstallFile(const std::string& filePath, const std::string& text);

class TAgentDistribution {
public:
  // Templates are read from the template folder (the program folder).
  TAgentDistribution(const platform::IRegistry& registry, std::string templateFolder);

  void LoadFoldersFromRegistry();
  // Writes the LAN scripts with the placeholder replaced by the server name (which must be a valid host
  // name or address) and copies the WAN scripts. onlyWhenChanged: scripts whose text is already right are
  // left alone. False with the reason when the server name is refused or a script could not be written.
  bool CreateLmrAgentDistributionFoldersAndFiles(const std::string& server, bool onlyWhenChanged, std::string& error);
  // Builds the kit at zipPath from the WAN folder; a missing file refuses the kit (nothing left at zipPath).
  bool BuildWANInstallationKit(const std::string& zipPath, std::string& error) const;
  bool ReadInstallationGuide(std::string& text, std::string& error) const;

  std::string FLmrAgentWANDistPathFromRegistry;
  std::string FLmrAgentLANDistPathFromRegistry;

private:
  bool CopyLANInstallFiles(const std::string& server, bool onlyWhenChanged, std::string& error);
  bool CopyWANInstallFiles(bool onlyWhenChanged, std::string& error);

  const platform::IRegistry& FRegistry;
  std::string FTemplateFolder;
};

// Adds the file, compressed with deflate, under its bare name; creates the zip when missing.
bool AddFileToZipArchive(const std::string& zipPath, const std::string& filePath, std::string& error);

}  // namespace lmr
